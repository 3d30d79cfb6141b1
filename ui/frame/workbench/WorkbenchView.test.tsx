import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer } from '../session';
import { WorkbenchView } from './WorkbenchView';

// The contacts view is a stand-in that shows what it was given and counts
// its builds, to see where the workbench builds it afresh.
vi.mock('../../leads', async () => {
  const { useState: useMountState } = await vi.importActual<typeof import('react')>('react');
  let builds = 0;
  return {
    ContactsView: (props: { isManager: boolean; focusId?: number; onOpenOrder: (id: number) => void; onBack?: () => void }) => {
      const [build] = useMountState(() => ++builds);
      return (
        <div>
          <p>{`contacts manager=${String(props.isManager)} focus=${String(props.focusId)} build=${build}`}</p>
          <button type="button" onClick={() => props.onOpenOrder(31)}>
            contacts→order
          </button>
          {props.onBack && (
            <button type="button" onClick={props.onBack}>
              返回
            </button>
          )}
        </div>
      );
    },
  };
});

function renderWorkbench(isManager: boolean) {
  const session = sessionFromAnswer({ token: 't', employee: { id: 1, username: 'lina', isManager } });
  const actions = { onOpenOrder: vi.fn(), onOpenFollowing: vi.fn(), onOpenReviews: vi.fn() };
  render(<WorkbenchView session={session} {...actions} />);
  return actions;
}

const go = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

describe('workbench pages', () => {
  it('opens the contacts page in place of the home page and comes back with 返回', () => {
    renderWorkbench(true);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('工作台');
    expect(screen.getByRole('button', { name: /通讯录/ }).textContent).toBe('通讯录业务相关的货主和司机');

    go(/通讯录/);
    expect(screen.getByText('contacts manager=true focus=undefined build=1')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: '工作台' })).toBeNull();

    go('返回');
    expect(screen.getByRole('heading', { name: '工作台' })).toBeTruthy();
    // Each opening from the tile is a new contacts page.
    go(/通讯录/);
    expect(screen.getByText('contacts manager=true focus=undefined build=2')).toBeTruthy();
  });

  it('hands the employee and the open-order action to the contacts page', () => {
    const actions = renderWorkbench(false);
    go(/通讯录/);
    expect(screen.getByText(/contacts manager=false/)).toBeTruthy();
    go('contacts→order');
    expect(actions.onOpenOrder).toHaveBeenCalledWith(31);
  });

});
