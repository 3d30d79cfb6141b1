// The address book ("通讯录"): the employee's shippers and drivers (a
// manager's also the team's) on the left, the open contact on the right.
//
// Every query seen keeps its last answer for as long as the view lives:
// going back to one (say "货主" after "司机") shows it at once and refreshes
// it. Loads are never cancelled, so each takes a number and only the latest
// applies; an older one would show another query's contacts.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../frame/api';
import { isEnter, StageHead } from '../../frame/components';
import { keepUnchangedRows, usePaneTopForNewList, useProgressiveList } from '../../frame/progressive';
import { useViewCommands } from '../../frame/viewCommands';
import { fetchContactDetail, fetchContacts } from './api';
import { ContactDetail, type ContactPaneActions } from './ContactDetail';
import { ContactRow } from './ContactRow';
import { contactsQuery, queryKey, staleBanner, type ContactsQuery } from './contacts';
import { HandoverDialog, NewContactDialog } from './dialogs';
import { KIND_LABELS, type Contact, type ContactDetail as Detail, type ContactKind } from './model';

export interface ContactsViewProps {
  isManager: boolean;
  /** A contact to open on arrival (a to-do item); the view is built afresh for each. */
  focusId?: number;
  /** A row of the related orders dialog. */
  onOpenOrder: (orderId: number) => void;
  /** Shows "返回" in the header when given. */
  onBack?: () => void;
}

/** The open contact; `serial` grows with every opening, so each builds its pane afresh. */
interface OpenContact {
  contact: Contact;
  serial: number;
  detail?: Detail;
}

interface Filters {
  kind: ContactKind;
  team: boolean;
}

const KINDS: readonly ContactKind[] = ['owner', 'driver'];

const contactId = (contact: Contact) => contact.id;

// The stage gives the view its height; the split below the bar fills the rest.
const VIEW_STYLE = { display: 'flex', flexDirection: 'column', flex: '1 1 auto', minHeight: 0 } as const;

export function ContactsView({ isManager, focusId, onOpenOrder, onBack }: ContactsViewProps) {
  const [filters, setFilters] = useState<Filters>({ kind: 'owner', team: false });
  const [searchField, setSearchField] = useState('');
  const [contacts, setContacts] = useState<Contact[]>([]);
  // The query the shown contacts answer; the text in the search field counts once it is sent.
  const [listKey, setListKey] = useState('');
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  // A success text, and whether it is about the open contact (shown in its form) or the list.
  const [success, setSuccess] = useState({ text: '', inForm: false });
  const [staleDismissed, setStaleDismissed] = useState(false);
  const [open, setOpen] = useState<OpenContact>();
  const [purpose, setPurpose] = useState('talk');
  const [dialog, setDialog] = useState<'new' | 'handover' | null>(null);

  // What handlers and answers read ahead of the next render.
  const filtersRef = useRef(filters);
  const searchRef = useRef(searchField);
  const cache = useRef(new Map<string, Contact[]>());
  const seq = useRef(0);
  const serial = useRef(0);

  const currentQuery = useCallback(
    (): ContactsQuery =>
      contactsQuery(filtersRef.current.kind, searchRef.current, filtersRef.current.team, isManager),
    [isManager],
  );

  /** Loads the current query; the cached answer shows at once, else the list empties while it loads. */
  const loadList = useCallback(() => {
    const query = currentQuery();
    const key = queryKey(query);
    const n = ++seq.current;
    const cached = cache.current.get(key);
    setContacts((shown) => (cached ? keepUnchangedRows(shown, cached, contactId) : []));
    setListKey(key);
    setLoading(!cached);
    fetchContacts(query).then(
      (list) => {
        if (n !== seq.current) return;
        cache.current.set(key, list);
        setContacts((shown) => keepUnchangedRows(shown, list, contactId));
        setLoading(false);
      },
      (e: unknown) => {
        if (n !== seq.current) return;
        setError(errorText(e, '通讯录加载失败'));
        setLoading(false);
      },
    );
  }, [currentQuery]);

  useViewCommands({ reload: () => { setError(''); loadList(); } });

  const openContact = useCallback((contact: Contact, detail?: Detail) => {
    serial.current += 1;
    setOpen({ contact, serial: serial.current, detail });
  }, []);

  // The user has picked a kind or scope: a focused contact no longer changes the kind.
  const filtersTouched = useRef(false);

  const changeFilters = useCallback(
    (change: Partial<Filters>) => {
      const next = { ...filtersRef.current, ...change };
      filtersRef.current = next;
      setFilters(next);
      setPurpose('talk');
      setError('');
      loadList();
    },
    [loadList],
  );

  const chooseFilters = (change: Partial<Filters>) => {
    filtersTouched.current = true;
    changeFilters(change);
  };

  // On arrival: the focused contact's detail, and the list. A failed focus is
  // ignored, and so is one that comes after the employee opened a contact.
  const arrival = useRef({ focusId, loadList, openContact, changeFilters });
  useEffect(() => {
    const { focusId: focus, loadList: load, openContact: openIt, changeFilters: change } = arrival.current;
    let live = true;
    if (focus !== undefined && focus > 0) {
      const openedBefore = serial.current;
      fetchContactDetail(focus).then(
        (detail) => {
          if (!live || !detail.contact || serial.current !== openedBefore) return;
          // A driver opened from a to-do brings the drivers' list with it, so
          // the purposes and the appointment line match the contact.
          const { kind } = detail.contact;
          const known = kind === 'owner' || kind === 'driver';
          if (known && kind !== filtersRef.current.kind && !filtersTouched.current) change({ kind });
          openIt(detail.contact, detail);
        },
        () => {},
      );
    }
    load();
    return () => {
      live = false;
    };
  }, []);

  const pick = useCallback(
    (contact: Contact) => {
      setError('');
      setSuccess({ text: '', inForm: false });
      openContact(contact);
    },
    [openContact],
  );

  const actions = useMemo<ContactPaneActions>(
    () => ({
      clearBanners: () => {
        setError('');
        setSuccess({ text: '', inForm: false });
      },
      showError: setError,
      showSuccess: (text) => setSuccess({ text, inForm: true }),
      showListSuccess: (text) => setSuccess({ text, inForm: false }),
      reloadList: loadList,
      closeContact: () => setOpen(undefined),
      openOrder: onOpenOrder,
    }),
    [loadList, onOpenOrder],
  );

  const { kind, team } = filters;
  const stale = useMemo(() => staleBanner(kind, contacts), [kind, contacts]);
  // A reload of the same query keeps the rows drawn and the pane where the employee is.
  const drawn = useProgressiveList(contacts, listKey);
  const listPane = useRef<HTMLElement>(null);
  usePaneTopForNewList(listPane, listKey);
  const openId = open?.contact.id;

  let list;
  if (contacts.length === 0) {
    list = <div className="empty">{loading ? '加载中…' : '没有联系人'}</div>;
  } else {
    list = (
      <div className="stack" style={{ gap: 8 }}>
        {drawn.map((c) => (
          <ContactRow key={c.id} contact={c} active={c.id === openId} onOpen={pick} />
        ))}
      </div>
    );
  }

  return (
    <div className="contacts-view" style={VIEW_STYLE}>
      <StageHead title="通讯录" onBack={onBack} />
      <div className="stack" style={{ gap: 8, padding: '0 24px 12px' }}>
        <div className="row">
          <div className="tabs">
            {KINDS.map((k) => (
              <button
                key={k}
                type="button"
                className={k === kind ? 'on' : undefined}
                aria-pressed={k === kind}
                onClick={() => k !== filtersRef.current.kind && chooseFilters({ kind: k })}
              >
                {KIND_LABELS[k]}
              </button>
            ))}
          </div>
          <input
            className="contacts-search"
            type="search"
            placeholder="姓名、电话、车牌"
            aria-label="搜索联系人"
            value={searchField}
            onChange={(e) => {
              searchRef.current = e.target.value;
              setSearchField(e.target.value);
            }}
            onKeyDown={(e) => {
              if (!isEnter(e)) return;
              setError('');
              loadList();
            }}
          />
          {isManager && (
            <button
              type="button"
              className={team ? 'btn small primary' : 'btn small'}
              aria-pressed={team}
              onClick={() => chooseFilters({ team: !filtersRef.current.team })}
            >
              {team ? '团队' : '我的'}
            </button>
          )}
          <button type="button" className="btn small" onClick={() => setDialog('new')}>
            新建
          </button>
          {isManager && (
            <button type="button" className="btn small" onClick={() => setDialog('handover')}>
              离职交接
            </button>
          )}
        </div>
        {error && <div className="banner bad">{error}</div>}
        {success.text && !(open && success.inForm) && <div className="banner ok">{success.text}</div>}
      </div>
      <div className="split">
        <section ref={listPane} className="pane stack">
          {stale && !staleDismissed && (
            <div className="banner row">
              <span className="grow">{stale}</span>
              <button type="button" className="btn small" onClick={() => setStaleDismissed(true)}>
                知道了
              </button>
            </div>
          )}
          {list}
        </section>
        <section className="pane">
          {open ? (
            <ContactDetail
              key={`${open.contact.id}:${open.serial}`}
              contact={open.contact}
              initial={open.detail}
              listKind={kind}
              isManager={isManager}
              purpose={purpose}
              onPurpose={setPurpose}
              success={success.inForm ? success.text : ''}
              actions={actions}
            />
          ) : (
            <div className="empty">选择一位联系人</div>
          )}
        </section>
      </div>
      {dialog === 'new' && (
        <NewContactDialog
          kind={kind}
          onClose={() => setDialog(null)}
          onSaved={() => {
            setDialog(null);
            loadList();
          }}
        />
      )}
      {dialog === 'handover' && (
        <HandoverDialog
          onClose={() => setDialog(null)}
          onDone={(text) => {
            setDialog(null);
            setError('');
            setSuccess({ text, inForm: false });
            loadList();
          }}
        />
      )}
    </div>
  );
}
