// What the view on the stage offers to the window's shortcuts: `reload`
// reloads its list the way its own "刷新" does (F5), `create` opens its
// entry dialog ("录入订单", Ctrl+N). A view offers them with one line,
// `useViewCommands({ reload })`; the shell runs them with `runViewCommand`
// and never reaches into a view's markup. Of the mounted views offering a
// command, the one that registered last answers: a page shown inside
// another (the workbench's pages) mounts after it.

import { useEffect, useLayoutEffect, useRef } from 'react';

export type ViewCommand = 'reload' | 'create';

export type ViewCommands = Partial<Record<ViewCommand, (() => void) | undefined>>;

interface Entry {
  names: ReadonlySet<ViewCommand>;
  commands: { current: ViewCommands };
}

const registered: Entry[] = [];

/** Runs the command of the view that offers it; false when none does. */
export function runViewCommand(name: ViewCommand): boolean {
  for (let i = registered.length - 1; i >= 0; i--) {
    const entry = registered[i]!;
    const run = entry.commands.current[name];
    if (entry.names.has(name) && run) {
      run();
      return true;
    }
  }
  return false;
}

/** Offers the view's commands while it is mounted; the latest functions given are the ones run. */
export function useViewCommands(commands: ViewCommands): void {
  const latest = useRef(commands);
  useLayoutEffect(() => {
    latest.current = commands;
  });
  const offered = (Object.keys(commands) as ViewCommand[]).filter((name) => commands[name] !== undefined);
  const names = offered.sort().join(',');
  useEffect(() => {
    const entry: Entry = { names: new Set(names.split(',') as ViewCommand[]), commands: latest };
    registered.push(entry);
    return () => {
      const at = registered.indexOf(entry);
      if (at >= 0) registered.splice(at, 1);
    };
  }, [names]);
}
