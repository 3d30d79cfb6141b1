// One contact in the list: name and tags, number and plate, where it came
// from, how it came in and its last follow-up.

import { memo } from 'react';
import { originLine, rowIntakeLine, rowPhoneLine } from './contacts';
import { contactName, type Contact } from './model';

export interface ContactRowProps {
  contact: Contact;
  active: boolean;
  onOpen: (contact: Contact) => void;
}

function ContactRowView({ contact, active, onOpen }: ContactRowProps) {
  const phone = rowPhoneLine(contact);
  const origin = originLine(contact);
  return (
    <button
      type="button"
      className={active ? 'row-card pick active contact-row' : 'row-card pick contact-row'}
      aria-pressed={active}
      onClick={() => onOpen(contact)}
    >
      <div className="row">
        <div className="card-title grow">{contactName(contact)}</div>
        {contact.watched && <span className="tag accent">关注</span>}
        {contact.phonePending && <span className="tag warn">改号待审</span>}
        {contact.followStale && <span className="tag warn">久未跟进</span>}
      </div>
      {phone && <div className="meta">{phone}</div>}
      {origin && <div className="meta">{origin}</div>}
      <div className="meta">{rowIntakeLine(contact)}</div>
    </button>
  );
}

/** Memoised: typing in the search or opening another contact leaves the other rows alone. */
export const ContactRow = memo(ContactRowView);
