// "找司机": drivers whose recent trips fit a route and a truck, with their
// numbers copied for a call. Inputs and results live only while it is open.

import { useState } from 'react';
import { errorText } from '../../frame/api';
import { copyText } from '../../frame/clipboard';
import { isEnter, StageHead } from '../../frame/components';
import { MIN_PHONE_DIGITS, revealNumber } from './reveal';
import { fetchDriverMatches, TRUCK_LENGTHS, TRUCK_TYPES, type DriverMatch, type MatchFilters } from './search';

export interface DriverFinderProps {
  onBack: () => void;
}

/** A row of chips where one may be chosen and choosing it again clears it. */
function ChipGroup({
  label,
  options,
  chosen,
  shown = (o) => o,
  onChoose,
}: {
  label: string;
  options: readonly string[];
  chosen: string;
  shown?: (option: string) => string;
  onChoose: (option: string) => void;
}) {
  return (
    <div className="row" role="group" aria-label={label}>
      <span className="meta">{label}</span>
      <div className="tabs stage-chips">
        {options.map((option) => (
          <button
            key={option}
            type="button"
            className={option === chosen ? 'on' : undefined}
            aria-pressed={option === chosen}
            onClick={() => onChoose(option === chosen ? '' : option)}
          >
            {shown(option)}
          </button>
        ))}
      </div>
    </div>
  );
}

function MatchCard({ match, copying, onCopy }: { match: DriverMatch; copying: boolean; onCopy: () => void }) {
  const truck = [match.phone, match.vehicleLength, match.plate].filter((t) => t !== '').join(' · ');
  const route = [match.latestOrigin, match.latestDest].filter((t) => t !== '').join(' → ');
  return (
    <div className="card stack">
      <div className="row">
        <div className="card-title grow">{match.name || '司机'}</div>
        {match.dialToken && (
          <button type="button" className="btn small" disabled={copying} onClick={onCopy}>
            复制号码
          </button>
        )}
      </div>
      {truck && <div className="meta">{truck}</div>}
      {route && <div className="meta">{route}</div>}
      {match.matchReasons.length > 0 && <div className="hint-line accent">{match.matchReasons.join(' · ')}</div>}
    </div>
  );
}

export function DriverFinder({ onBack }: DriverFinderProps) {
  const [filters, setFilters] = useState<MatchFilters>({ origin: '', dest: '', vehicleType: '', vehicleLength: '' });
  const [searching, setSearching] = useState(false);
  const [matches, setMatches] = useState<DriverMatch[]>([]);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  // Cards whose number is being fetched; their buttons wait meanwhile.
  const [copying, setCopying] = useState<ReadonlySet<number>>(new Set());

  const change = (fields: Partial<MatchFilters>) => setFilters((f) => ({ ...f, ...fields }));

  const find = async () => {
    setSearching(true);
    setError('');
    setNotice('');
    try {
      const found = await fetchDriverMatches(filters);
      setMatches(found);
      if (found.length === 0) setError('没有匹配的司机');
    } catch (e) {
      setError(errorText(e, '查找失败'));
    }
    setSearching(false);
  };

  const copy = async (index: number, match: DriverMatch) => {
    setCopying((busy) => new Set(busy).add(index));
    try {
      const digits = await revealNumber({
        dialToken: match.dialToken,
        purpose: 'dial',
        party: 'driver',
        displayName: match.name || '司机',
      });
      if (digits.length < MIN_PHONE_DIGITS) throw new Error('没有号码');
      // A refused clipboard answers in the web view's words; the finder says its own.
      await copyText(digits).catch(() => {
        throw new Error('取号失败');
      });
      setError('');
      setNotice(`已复制：${digits}`);
    } catch (e) {
      setNotice('');
      setError(errorText(e, '取号失败'));
    }
    setCopying((busy) => {
      const left = new Set(busy);
      left.delete(index);
      return left;
    });
  };

  return (
    <div>
      <StageHead title="找司机" onBack={onBack} />
      <div className="stage-body stack">
        <div className="contact-fields">
          {(['origin', 'dest'] as const).map((field) => (
            <label key={field} className="field">
              {field === 'origin' ? '始发地' : '目的地'}
              <input
                value={filters[field]}
                onChange={(e) => change({ [field]: e.target.value })}
                onKeyDown={(e) => {
                  if (isEnter(e) && !searching) void find();
                }}
              />
            </label>
          ))}
        </div>
        <ChipGroup
          label="车型"
          options={TRUCK_TYPES}
          chosen={filters.vehicleType}
          onChoose={(vehicleType) => change({ vehicleType })}
        />
        <ChipGroup
          label="车长"
          options={TRUCK_LENGTHS}
          chosen={filters.vehicleLength}
          shown={(length) => `${length}米`}
          onChoose={(vehicleLength) => change({ vehicleLength })}
        />
        <div className="row">
          <button type="button" className="btn primary" disabled={searching} onClick={() => void find()}>
            {searching ? '查找中…' : '查找'}
          </button>
        </div>
        {error && <div className="banner bad">{error}</div>}
        {notice && <div className="banner ok">{notice}</div>}
        {matches.map((match, index) => (
          // Drivers may come without name, token or phone; the backend's order is stable.
          <MatchCard key={index} match={match} copying={copying.has(index)} onCopy={() => void copy(index, match)} />
        ))}
      </div>
    </div>
  );
}
