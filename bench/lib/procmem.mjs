// Memory of a group of processes, read from /proc: which processes belong to
// a program (its process tree, and whatever carries its environment marker
// after being re-parented), the proportional set size (PSS) of each, the
// mappings that hold it, and the same read page by page (as root) so that
// other programs sharing the same libraries do not move the figures.
import { closeSync, openSync, readFileSync, readSync, readdirSync } from 'node:fs';

const pidList = () => readdirSync('/proc').filter((n) => /^\d+$/.test(n)).map(Number);

function read(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null; // gone meanwhile, or not ours to read
  }
}

function statFields(pid) {
  const stat = read(`/proc/${pid}/stat`);
  if (stat === null) return null;
  // Fields after the command name, which may hold spaces and parentheses.
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

/** The command name of `pid` (/proc/PID/comm, at most 15 characters), or null when it is gone. */
export function comm(pid) {
  const c = read(`/proc/${pid}/comm`);
  return c === null ? null : c.trim();
}

/** The program file's name of `pid` (from its command line, else its command name), or null. */
export function programName(pid) {
  const first = cmdline(pid)[0];
  return first ? first.split(' ')[0].split('/').pop() : comm(pid);
}

/** The command line of `pid` as its arguments ([] when it is gone). */
export function cmdline(pid) {
  const c = read(`/proc/${pid}/cmdline`);
  return c === null ? [] : c.split('\0').filter((a) => a !== '');
}

/** Whether the environment of `pid` holds the entry `entry` ("NAME=value"). */
export function hasEnv(pid, entry) {
  const env = read(`/proc/${pid}/environ`);
  return env !== null && `\0${env}`.includes(`\0${entry}\0`);
}

/** Wall-clock start of `pid` in ms (10 ms steps), or null when it is gone. */
export function startedAt(pid) {
  const f = statFields(pid);
  if (f === null) return null;
  const ticks = 100; // USER_HZ
  const boot = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  return boot + (Number(f[19]) * 1000) / ticks;
}

/** Whether `pid` still runs (a zombie counts as gone). */
export function alive(pid) {
  const f = statFields(pid);
  return f !== null && f[0] !== 'Z';
}

/** The first running process named `name` whose environment holds `entry`, or null. */
export function findProcess(name, entry) {
  for (const pid of pidList()) {
    if (comm(pid) === name && hasEnv(pid, entry)) return pid;
  }
  return null;
}

/**
 * The processes of one program: `roots` and their descendants, and every
 * process whose environment holds `entry` (helpers that were re-parented to
 * init keep it) with its descendants. The processes `exclude` (pids) are
 * left out themselves, not what runs under them (a driver and the browser it
 * started). Zombies are skipped.
 *
 * Chromium rewrites its command line over the memory /proc/PID/environ
 * reads, so only its helpers outside the tree still show `entry`.
 */
export function programProcesses({ roots = [], entry = null, exclude = [] }) {
  const byParent = new Map();
  const all = pidList();
  for (const pid of all) {
    const f = statFields(pid);
    if (f === null || f[0] === 'Z') continue;
    const ppid = Number(f[1]);
    if (!byParent.has(ppid)) byParent.set(ppid, []);
    byParent.get(ppid).push(pid);
  }
  const skip = new Set(exclude);
  const found = new Set();
  const walked = new Set();
  const walk = (pid) => {
    if (walked.has(pid)) return;
    walked.add(pid);
    if (!skip.has(pid)) found.add(pid);
    for (const c of byParent.get(pid) || []) walk(c);
  };
  for (const r of roots) if (alive(r)) walk(r);
  if (entry !== null) {
    for (const pid of all) if (alive(pid) && hasEnv(pid, entry)) walk(pid);
  }
  return [...found].sort((a, b) => a - b);
}

/** PSS of `pid` and its anonymous, file-backed and shared-memory shares, in KiB (zeros when gone). */
export function pss(pid) {
  const text = read(`/proc/${pid}/smaps_rollup`) || '';
  const field = (name) => {
    const m = new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text);
    return m ? Number(m[1]) : 0;
  };
  return { pss: field('Pss'), anon: field('Pss_Anon'), file: field('Pss_File'), shmem: field('Pss_Shmem') };
}

/**
 * The name a mapping is counted under: its file (without " (deleted)"), a
 * kernel label such as [heap] or [stack], an anonymous mapping's own name
 * ([anon:...]), or [anon] for an unnamed one.
 */
export function mappingKey(name) {
  if (name === '') return '[anon]';
  return name.replace(/ \(deleted\)$/, '');
}

/**
 * PSS of `pid` per mapping (grouped by `mappingKey`), largest first:
 * [{key, kib, dirty}], `dirty` being the process's own written pages of it
 * (Private_Dirty: a library's relocated data, a heap). Reads
 * /proc/PID/smaps; [] when the process is gone.
 */
export function pssByMapping(pid) {
  const text = read(`/proc/${pid}/smaps`);
  if (text === null) return [];
  return groupSmaps(text);
}

/** The grouping of `pssByMapping`, on the text of a smaps file. */
export function groupSmaps(text) {
  const byKey = new Map();
  let key = null;
  for (const line of text.split('\n')) {
    // A mapping's header: "start-end perms offset dev inode [name]".
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ [0-9a-f]+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      key = mappingKey(head[1]);
      continue;
    }
    const f = /^(Pss|Private_Dirty):\s+(\d+) kB/.exec(line);
    if (!f || key === null) continue;
    if (!byKey.has(key)) byKey.set(key, { kib: 0, dirty: 0 });
    byKey.get(key)[f[1] === 'Pss' ? 'kib' : 'dirty'] += Number(f[2]);
  }
  return [...byKey]
    .map(([k, v]) => ({ key: k, ...v }))
    .filter((m) => m.kib > 0)
    .sort((a, b) => b.kib - a.kib);
}

// The mappings of a smaps text that hold resident pages: [{start, end, key}]
// (addresses as page numbers).
function residentMappings(text) {
  const out = [];
  let cur = null;
  for (const line of text.split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) \S+ [0-9a-f]+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      cur = { start: parseInt(head[1], 16) / 4096, end: parseInt(head[2], 16) / 4096, key: mappingKey(head[3]) };
      continue;
    }
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (rss && cur !== null && Number(rss[1]) > 0) out.push(cur);
  }
  return out;
}

// The physical pages `pids` map: page frame number -> {key (of the first
// mapping seen), count (mappings of it in the group)}. Null when pagemap
// hides the frame numbers (not root).
function framesOf(pids) {
  const frames = new Map();
  const buf = Buffer.alloc(8 * 65536);
  for (const pid of pids) {
    const smaps = read(`/proc/${pid}/smaps`);
    if (smaps === null) continue;
    let fd;
    try {
      fd = openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue; // gone meanwhile
    }
    try {
      for (const m of residentMappings(smaps)) {
        for (let page = m.start; page < m.end; ) {
          const count = Math.min(m.end - page, buf.length / 8);
          const got = readSync(fd, buf, 0, count * 8, page * 8) / 8;
          if (got === 0) break;
          for (let i = 0; i < got; i++) {
            const high = buf.readUInt32LE(i * 8 + 4);
            if ((high & 0x80000000) === 0) continue; // not present
            const pfn = (high & 0x7fffff) * 2 ** 32 + buf.readUInt32LE(i * 8);
            if (pfn === 0) return null; // frame numbers hidden: not root
            const f = frames.get(pfn);
            if (f) f.count++;
            else frames.set(pfn, { key: m.key, count: 1 });
          }
          page += got;
        }
      }
    } catch {
      // gone meanwhile: what was read counts
    } finally {
      closeSync(fd);
    }
  }
  return frames;
}

// How many times each of `pfns` (sorted) is mapped on the whole machine
// (/proc/kpagecount, root only): pfn -> count.
function mapCounts(pfns) {
  const out = new Map();
  const fd = openSync('/proc/kpagecount', 'r');
  const buf = Buffer.alloc(8 * 4096);
  try {
    for (let i = 0; i < pfns.length; ) {
      // One read for a run of nearby frames.
      const first = pfns[i];
      let j = i;
      while (j + 1 < pfns.length && pfns[j + 1] - first < buf.length / 8) j++;
      const n = pfns[j] - first + 1;
      readSync(fd, buf, 0, n * 8, first * 8);
      for (let k = i; k <= j; k++) out.set(pfns[k], buf.readUInt32LE((pfns[k] - first) * 8));
      i = j + 1;
    }
  } finally {
    closeSync(fd);
  }
  return out;
}

/**
 * Figures of the group `pids` read page by page (from /proc/PID/pagemap and
 * /proc/kpagecount, which show page frames to root only; null otherwise), in
 * KiB:
 *
 * - `alone`: its PSS as it would be without the processes `others` running.
 *   PSS splits a shared page among every process on the machine that maps
 *   it, so a program's PSS falls while another copy of its engine runs
 *   (another WebKit program, another Chromium); here each page's share is
 *   split only among the mappings of it that are not theirs. `perProcess`
 *   gives it for each pid of the group, in all and per mapping key.
 * - `once`: every resident page counted once, in all and per mapping key: as
 *   if nothing outside the group shared a page with it, not even the X server
 *   or the desktop's own processes.
 *
 * Mapping lists are [{key, kib}], largest first.
 */
export function pageFigures(pids, others) {
  const own = new Map();
  for (const pid of pids) {
    const f = framesOf([pid]);
    if (f === null) return null;
    own.set(pid, f);
  }
  const theirs = framesOf(others);
  if (theirs === null) return null;
  const group = new Map(); // pfn -> {key, count}
  for (const frames of own.values()) {
    for (const [pfn, f] of frames) {
      const g = group.get(pfn);
      if (g) g.count += f.count;
      else group.set(pfn, { ...f });
    }
  }
  const pfns = [...group.keys()].sort((a, b) => a - b);
  const total = mapCounts(pfns);
  // A page's sharers: every mapping of it on the machine but the others'.
  const sharers = (pfn) => {
    const count = group.get(pfn).count;
    return Math.max(count, (total.get(pfn) || count) - (theirs.get(pfn)?.count || 0));
  };
  const sorted = (map) => [...map].map(([key, kib]) => ({ key, kib })).sort((a, b) => b.kib - a.kib);
  const perProcess = new Map();
  let alone = 0;
  for (const [pid, frames] of own) {
    const byKey = new Map();
    let kib = 0;
    for (const [pfn, { key, count }] of frames) {
      const share = (4 * count) / sharers(pfn);
      kib += share;
      byKey.set(key, (byKey.get(key) || 0) + share);
    }
    alone += kib;
    perProcess.set(pid, { kib, mappings: sorted(byKey) });
  }
  const onceByKey = new Map();
  for (const { key } of group.values()) onceByKey.set(key, (onceByKey.get(key) || 0) + 4);
  return { alone, perProcess, once: { kib: pfns.length * 4, mappings: sorted(onceByKey) } };
}

/**
 * The processes outside `pids` that map a file whose name contains `part`
 * (others sharing a library, which lowers the group's PSS): [{pid, name}].
 */
export function otherMappers(pids, part) {
  const mine = new Set(pids);
  const out = [];
  for (const pid of pidList()) {
    if (mine.has(pid)) continue;
    const maps = read(`/proc/${pid}/maps`);
    if (maps !== null && maps.includes(part)) out.push({ pid, name: programName(pid) });
  }
  return out;
}

/**
 * `pageFigures` of the group `pids` without the other processes that map
 * `shared` (the engine's main file), with those processes ({pid, name}) as
 * `others`. The reading takes a while; when another copy of the engine
 * started or ended meanwhile, the shares are off, so it reads again (up to
 * 5 times). Null figures when /proc hides page frames.
 */
export function withoutOtherEngines(pids, shared) {
  let others = otherMappers(pids, shared);
  let figures = null;
  for (let attempt = 1; attempt <= 5; attempt++) {
    figures = pageFigures(
      pids,
      others.map((o) => o.pid),
    );
    const after = otherMappers(pids, shared);
    const same = after.length === others.length && after.every((o, i) => o.pid === others[i].pid);
    if (same || figures === null) break;
    others = after;
  }
  return { others, figures };
}

/** Waits (up to `ms`) until none of `list` runs; answers the pids still running then. */
export async function waitGone(list, ms = 10000) {
  const end = Date.now() + ms;
  let left = list.filter(alive);
  while (left.length && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 50));
    left = left.filter(alive);
  }
  return left;
}
