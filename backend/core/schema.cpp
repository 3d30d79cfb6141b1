// Database schema, one migration step per version. Steps are only appended:
// a released step never changes, later features add their tables in new
// steps.
#include "backend/core/db.h"

namespace backend {

// Supplies the SQL scripts that build the SQLite database, as one ordered list in which the entry
// at index n is step n + 1. The scripts depend on running in that order, because later ones alter,
// copy or index tables that earlier ones created: step 4 rebuilds the contacts of step 2, step 9
// the memos of step 5, and step 10 thins out the dial tokens of step 7 before indexing them. Most
// steps only add tables, columns and indexes, while a few also rewrite rows already stored. The
// function itself runs no SQL and only hands out the list.
const std::vector<std::string_view>& SchemaSteps() {
  // Built once, on the first call; the views stay valid because they point at string literals.
  // Order inside a script matters too. Step 4 copies contacts before dropping the old table, and
  // creates the tables that reference contacts only after the rename, so the drop has no dependent
  // rows to cascade to. Step 10 deletes duplicate tokens first, or its unique index would fail: of
  // two tokens for one employee and driver expiring at 100 and 200, the one at 200 stays, and on
  // equal expiry the greater token does. NOT NULL columns added to existing tables need a default,
  // since SQLite refuses them otherwise.
  static const std::vector<std::string_view> steps = {
      // 1: accounts, sessions, failure counters, upload grants.
      R"sql(
CREATE TABLE employees (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT NOT NULL,
  group_type TEXT NOT NULL,
  is_manager INTEGER NOT NULL DEFAULT 0,
  manager_id INTEGER REFERENCES employees(id),
  permissions TEXT NOT NULL DEFAULT '[]',
  work_status TEXT NOT NULL DEFAULT 'accepting',
  password_hash TEXT NOT NULL,
  pin_hash TEXT,
  lock_device_id TEXT,
  lock_device_name TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  device_name TEXT NOT NULL,
  client TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_employee ON sessions(employee_id);
CREATE TABLE login_failures (
  username TEXT NOT NULL COLLATE NOCASE,
  at INTEGER NOT NULL
);
CREATE INDEX login_failures_by_user ON login_failures(username, at);
CREATE TABLE pin_failures (
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  at INTEGER NOT NULL
);
CREATE INDEX pin_failures_by_employee ON pin_failures(employee_id, at);
CREATE TABLE uploads (
  key TEXT PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id),
  purpose TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  file_name TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  stored_at INTEGER
);
)sql",
      // 2: orders and the loads pool, follow-ups, reviews, claim pace, number
      // reveals, the address book, demo dating. Times are seconds since 1970.
      R"sql(
CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  employee_id INTEGER REFERENCES employees(id) ON DELETE CASCADE,
  order_no TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL,
  logistics TEXT NOT NULL DEFAULT 'lp_inquiry',
  shipper_name TEXT NOT NULL DEFAULT '',
  is_returning INTEGER NOT NULL DEFAULT 0,
  is_enterprise INTEGER NOT NULL DEFAULT 0,
  enterprise_name TEXT NOT NULL DEFAULT '',
  contact_name TEXT NOT NULL DEFAULT '',
  contact_phone TEXT NOT NULL DEFAULT '',
  dial_token TEXT NOT NULL UNIQUE,
  cargo_name TEXT NOT NULL DEFAULT '',
  weight_tons REAL,
  vehicle_type TEXT NOT NULL DEFAULT '',
  vehicle_length TEXT NOT NULL DEFAULT '',
  loading_time TEXT NOT NULL DEFAULT '',
  origin TEXT NOT NULL DEFAULT '',
  dest TEXT NOT NULL DEFAULT '',
  origin_address TEXT NOT NULL DEFAULT '',
  dest_address TEXT NOT NULL DEFAULT '',
  distance_km REAL,
  freight_amount REAL,
  deposit_text TEXT NOT NULL DEFAULT '',
  shipper_price REAL,
  remark TEXT NOT NULL DEFAULT '',
  green_channel INTEGER NOT NULL DEFAULT 0,
  self_entered INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0,
  locked INTEGER NOT NULL DEFAULT 0,
  watched INTEGER NOT NULL DEFAULT 0,
  staff_note TEXT NOT NULL DEFAULT '',
  wechat_id TEXT NOT NULL DEFAULT '',
  next_contact_at INTEGER,
  deal_reject_reason TEXT NOT NULL DEFAULT '',
  invalid_reason TEXT NOT NULL DEFAULT '',
  invalid_remark TEXT NOT NULL DEFAULT '',
  driver_name TEXT NOT NULL DEFAULT '',
  driver_phone TEXT NOT NULL DEFAULT '',
  driver_plate TEXT NOT NULL DEFAULT '',
  trade_channel TEXT NOT NULL DEFAULT '',
  online_platform TEXT NOT NULL DEFAULT '',
  platform_order_no TEXT NOT NULL DEFAULT '',
  driver_price REAL,
  receipt_key TEXT NOT NULL DEFAULT '',
  receipt_file_name TEXT NOT NULL DEFAULT '',
  pool_seq INTEGER,
  created_at INTEGER NOT NULL,
  accept_deadline INTEGER,
  accepted_at INTEGER,
  stage_started_at INTEGER,
  status_updated_at INTEGER NOT NULL
);
CREATE INDEX orders_by_employee ON orders(employee_id, status);
CREATE INDEX orders_in_pool ON orders(status, created_at) WHERE employee_id IS NULL;
CREATE TABLE order_follow_ups (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  employee_id INTEGER REFERENCES employees(id) ON DELETE SET NULL,
  content TEXT NOT NULL,
  follow_type TEXT NOT NULL DEFAULT 'note',
  created_at INTEGER NOT NULL
);
CREATE INDEX order_follow_ups_by_order ON order_follow_ups(order_id, created_at);
CREATE TABLE order_reviews (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  review_type TEXT NOT NULL,
  submitter_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  state TEXT NOT NULL DEFAULT 'pending',
  receipt_key TEXT NOT NULL DEFAULT '',
  receipt_file_name TEXT NOT NULL DEFAULT '',
  invalid_reason TEXT NOT NULL DEFAULT '',
  invalid_remark TEXT NOT NULL DEFAULT '',
  reject_reason TEXT NOT NULL DEFAULT '',
  decided_by INTEGER REFERENCES employees(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  decided_at INTEGER
);
CREATE UNIQUE INDEX order_reviews_one_pending ON order_reviews(order_id) WHERE state = 'pending';
CREATE INDEX order_reviews_by_state ON order_reviews(state, submitter_id);
CREATE TABLE order_claims (
  employee_id INTEGER PRIMARY KEY REFERENCES employees(id) ON DELETE CASCADE,
  last_claim_at INTEGER NOT NULL
);
CREATE TABLE call_reveals (
  id INTEGER PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  order_id INTEGER REFERENCES orders(id) ON DELETE SET NULL,
  order_no TEXT NOT NULL DEFAULT '',
  party TEXT NOT NULL,
  purpose TEXT NOT NULL,
  phone TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX call_reveals_by_employee ON call_reveals(employee_id, created_at);
CREATE TABLE contacts (
  id INTEGER PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  phone TEXT NOT NULL,
  plate TEXT NOT NULL DEFAULT '',
  source_order_id INTEGER REFERENCES orders(id) ON DELETE SET NULL,
  device_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (employee_id, phone)
);
CREATE TABLE demo_dating (
  employee_id INTEGER PRIMARY KEY,
  dated_at INTEGER NOT NULL
);
)sql",
      // 3: shipper leads with their feedback history (order lead feedback
      // too), the leads an employee may never be handed again, shippers'
      // deals, the employee's messages and demo dating of leads.
      R"sql(
CREATE TABLE leads (
  id INTEGER PRIMARY KEY,
  channel TEXT NOT NULL,
  employee_id INTEGER REFERENCES employees(id) ON DELETE CASCADE,
  contact_name TEXT NOT NULL DEFAULT '',
  contact_phone TEXT NOT NULL DEFAULT '',
  confidential INTEGER NOT NULL DEFAULT 0,
  cargo_name TEXT NOT NULL DEFAULT '',
  vehicle_type TEXT NOT NULL DEFAULT '',
  vehicle_length TEXT NOT NULL DEFAULT '',
  weight_tons REAL,
  origin TEXT NOT NULL DEFAULT '',
  dest TEXT NOT NULL DEFAULT '',
  freight_amount REAL,
  remark TEXT NOT NULL DEFAULT '',
  watched INTEGER NOT NULL DEFAULT 0,
  wechat_id TEXT NOT NULL DEFAULT '',
  status_label TEXT,  -- as imported; NULL: from the lead's state
  feedback_id INTEGER,  -- latest feedback since it was handed to employee_id
  reclaim_kind TEXT NOT NULL DEFAULT '',  -- hold, pool; anything else has no deadline
  reclaim_at INTEGER,
  reclaim_at_text TEXT NOT NULL DEFAULT '',  -- as imported when it was no readable time
  handed_at INTEGER,
  pool_since INTEGER,  -- a1: in the claim pool since
  pool_seq INTEGER,  -- demo: place in the seeded claim pool
  created_at INTEGER NOT NULL
);
CREATE INDEX leads_by_employee ON leads(employee_id, channel);
CREATE INDEX leads_in_pool ON leads(channel, pool_since) WHERE employee_id IS NULL;
CREATE INDEX leads_by_deadline ON leads(reclaim_at) WHERE employee_id IS NOT NULL;
CREATE TABLE lead_feedbacks (
  id INTEGER PRIMARY KEY,
  lead_id INTEGER REFERENCES leads(id) ON DELETE CASCADE,
  order_id INTEGER REFERENCES orders(id) ON DELETE CASCADE,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  result TEXT NOT NULL,
  next_contact_at INTEGER,
  note TEXT NOT NULL DEFAULT '',
  blacklist_reason TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  CHECK ((lead_id IS NULL) <> (order_id IS NULL))
);
CREATE INDEX lead_feedbacks_by_lead ON lead_feedbacks(lead_id);
CREATE INDEX lead_feedbacks_by_order ON lead_feedbacks(order_id);
CREATE INDEX lead_feedbacks_by_employee ON lead_feedbacks(employee_id, created_at);
CREATE TABLE lead_exclusions (
  lead_id INTEGER NOT NULL REFERENCES leads(id) ON DELETE CASCADE,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (lead_id, employee_id)
) WITHOUT ROWID;
CREATE TABLE shipper_deals (
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL,
  origin TEXT NOT NULL DEFAULT '',
  dest TEXT NOT NULL DEFAULT '',
  cargo TEXT NOT NULL DEFAULT '',
  vehicle TEXT NOT NULL DEFAULT '',
  deal_at INTEGER NOT NULL,
  deal_price REAL,
  profit REAL
);
CREATE INDEX shipper_deals_by_phone ON shipper_deals(phone, deal_at);
CREATE TABLE messages (
  id INTEGER PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  category TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '',
  related_id INTEGER,
  created_at INTEGER NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX messages_by_employee ON messages(employee_id, created_at);
CREATE TABLE demo_lead_dating (
  owner_id INTEGER PRIMARY KEY,
  dated_at INTEGER NOT NULL
);
)sql",
      // 4: the whole address book (hidden contacts, follow-ups, appointments,
      // number changes waiting for review, handovers), employees who have
      // left and their work phones, notifications with their kind and
      // reference (the messages table is their one store), announcements
      // with marks per employee and device, call logs of contacts, and demo
      // dating per area. The contacts table is rebuilt: a hidden contact
      // keeps its number without blocking it for a new one.
      R"sql(
CREATE TABLE contacts_rebuilt (
  id INTEGER PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,  -- owner (shipper), driver
  name TEXT NOT NULL,
  phone TEXT NOT NULL,  -- digits; the approved number
  plate TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  intake_label TEXT NOT NULL DEFAULT '',
  origin_name TEXT NOT NULL DEFAULT '',
  watched INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0,
  last_follow_at INTEGER,
  source_order_id INTEGER REFERENCES orders(id) ON DELETE SET NULL,
  seeded_for INTEGER,  -- demo: the account whose seed wrote it
  device_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted_at INTEGER  -- hidden from every list; its rows stay
);
INSERT INTO contacts_rebuilt (id, employee_id, kind, name, phone, plate, intake_label,
                              source_order_id, device_id, created_at, updated_at)
SELECT id, employee_id, CASE WHEN kind = 'shipper' THEN 'owner' ELSE kind END, name, phone, plate,
       '订单保存', source_order_id, device_id, created_at, updated_at
FROM contacts;
DROP TABLE contacts;
ALTER TABLE contacts_rebuilt RENAME TO contacts;
CREATE UNIQUE INDEX contacts_one_number ON contacts(employee_id, phone) WHERE deleted_at IS NULL;
CREATE INDEX contacts_by_employee ON contacts(employee_id, kind) WHERE deleted_at IS NULL;
CREATE INDEX contacts_by_seed ON contacts(seeded_for) WHERE seeded_for IS NOT NULL;
CREATE TABLE contact_follow_ups (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  employee_id INTEGER REFERENCES employees(id) ON DELETE SET NULL,  -- who wrote it
  content TEXT NOT NULL,
  device_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX contact_follow_ups_by_contact ON contact_follow_ups(contact_id, created_at);
CREATE TABLE contact_appointments (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  employee_id INTEGER REFERENCES employees(id) ON DELETE SET NULL,  -- who booked it
  purpose TEXT NOT NULL,
  scheduled_at INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  device_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  cancelled_at INTEGER
);
CREATE INDEX contact_appointments_by_contact ON contact_appointments(contact_id, scheduled_at);
CREATE TABLE contact_phone_changes (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  employee_id INTEGER REFERENCES employees(id) ON DELETE SET NULL,  -- who asked
  old_phone TEXT NOT NULL,
  new_phone TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',  -- pending, approved, rejected, withdrawn, replaced
  review_note TEXT NOT NULL DEFAULT '',
  device_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  decided_at INTEGER
);
CREATE UNIQUE INDEX contact_phone_changes_one_pending ON contact_phone_changes(contact_id)
  WHERE status = 'pending';
CREATE INDEX contact_phone_changes_by_contact ON contact_phone_changes(contact_id, id);
CREATE TABLE contact_transfers (
  id INTEGER PRIMARY KEY,
  contact_id INTEGER NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  from_employee_id INTEGER REFERENCES employees(id) ON DELETE SET NULL,
  to_employee_id INTEGER REFERENCES employees(id) ON DELETE SET NULL,
  by_employee_id INTEGER REFERENCES employees(id) ON DELETE SET NULL,
  device_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX contact_transfers_by_contact ON contact_transfers(contact_id);

ALTER TABLE employees ADD COLUMN left_at INTEGER;  -- has left the company: no sign-in
ALTER TABLE employees ADD COLUMN work_phone TEXT NOT NULL DEFAULT '';
CREATE INDEX employees_by_manager ON employees(manager_id);

-- A lead's pool deadline that its employee has been told is near.
ALTER TABLE leads ADD COLUMN reclaim_noted INTEGER;

ALTER TABLE messages ADD COLUMN kind TEXT NOT NULL DEFAULT 'system';  -- todo, alert, system
ALTER TABLE messages ADD COLUMN ref_type TEXT NOT NULL DEFAULT '';  -- related_id is its id
UPDATE messages SET kind = 'alert', ref_type = 'lead' WHERE category = 'shipper_reclaim';

-- Announcements (kind announce, to everyone) and system messages (kind
-- system, to everyone or to one employee).
CREATE TABLE notices (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  employee_id INTEGER REFERENCES employees(id) ON DELETE CASCADE,  -- NULL: everyone
  title TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '',
  author_name TEXT NOT NULL DEFAULT '',
  published_at INTEGER NOT NULL,
  withdrawn_at INTEGER
);
CREATE INDEX notices_by_time ON notices(published_at);
-- Read and hidden marks of one employee on one device; device '' marks
-- every device of the employee (marks from before devices were told apart).
CREATE TABLE notice_marks (
  notice_id INTEGER NOT NULL REFERENCES notices(id) ON DELETE CASCADE,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  seen_at INTEGER,
  hidden_at INTEGER,
  PRIMARY KEY (notice_id, employee_id, device_id)
) WITHOUT ROWID;

-- Calls made from the address book are logged beside the order reveals.
ALTER TABLE call_reveals ADD COLUMN contact_id INTEGER REFERENCES contacts(id) ON DELETE SET NULL;
ALTER TABLE call_reveals ADD COLUMN device_id TEXT NOT NULL DEFAULT '';

CREATE TABLE demo_area_dating (
  area TEXT NOT NULL,
  owner_id INTEGER NOT NULL,
  dated_at INTEGER NOT NULL,
  PRIMARY KEY (area, owner_id)
) WITHOUT ROWID;
)sql",
      // 5: the employee's memos; what the workbench's to-dos and work done
      // read by employee and time; the demo's own rows of work done and
      // approvals, told apart from the work itself.
      R"sql(
CREATE TABLE memos (
  id INTEGER PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  text TEXT NOT NULL,
  device_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX memos_by_employee ON memos(employee_id, updated_at);
-- Approved deals and corrections per period, corrections sent back.
CREATE INDEX order_reviews_by_submitter ON order_reviews(submitter_id, state, decided_at);
ALTER TABLE order_reviews ADD COLUMN seeded_for INTEGER;  -- demo: the account whose seed wrote it
ALTER TABLE lead_feedbacks ADD COLUMN seeded_for INTEGER;  -- demo: the account whose seed wrote it
)sql",
      // 6: orders the employees type in themselves and the shipper's
      // history on an order: deals are found by the shipper's number, and
      // an employee's recent entries by their creation time. Orders handed
      // over from the previous system keep some members as it sent them.
      R"sql(
CREATE INDEX orders_by_shipper_phone ON orders(contact_phone, status);
CREATE INDEX orders_self_entered ON orders(employee_id, created_at) WHERE self_entered = 1;
-- A JSON object of answer members (distanceKm, shipperHistory) sent as stored.
ALTER TABLE orders ADD COLUMN imported_fields TEXT NOT NULL DEFAULT '';
ALTER TABLE orders ADD COLUMN seeded_for INTEGER;  -- demo: the account whose seed wrote it
)sql",
      // 7: drivers and their trips, dial tokens issued per employee, the
      // documents of an assigned driver, uploads used up by a form, shipper
      // lookups, the managers' dispatch pool, manual deals and the log of
      // device locks released by managers.
      R"sql(
CREATE TABLE drivers (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL UNIQUE,  -- digits
  plate TEXT NOT NULL DEFAULT '',
  vehicle_type TEXT NOT NULL DEFAULT '',
  vehicle_length TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  seeded_for INTEGER  -- demo: written by the demo seed
);
CREATE INDEX drivers_by_plate ON drivers(plate);
-- A run a driver made; shipper_phone and service_fee are known for the
-- deals made through us.
CREATE TABLE driver_trips (
  id INTEGER PRIMARY KEY,
  driver_id INTEGER NOT NULL REFERENCES drivers(id) ON DELETE CASCADE,
  origin TEXT NOT NULL DEFAULT '',
  dest TEXT NOT NULL DEFAULT '',
  vehicle_type TEXT NOT NULL DEFAULT '',
  vehicle_length TEXT NOT NULL DEFAULT '',
  shipper_phone TEXT NOT NULL DEFAULT '',
  service_fee REAL,
  at INTEGER NOT NULL
);
CREATE INDEX driver_trips_by_route ON driver_trips(origin, dest, at);
CREATE INDEX driver_trips_by_dest ON driver_trips(dest, at);
CREATE INDEX driver_trips_by_time ON driver_trips(at);
CREATE INDEX driver_trips_by_driver ON driver_trips(driver_id, at);
CREATE INDEX driver_trips_by_shipper ON driver_trips(shipper_phone, driver_id);
CREATE TABLE driver_dial_tokens (
  token TEXT PRIMARY KEY,
  driver_id INTEGER NOT NULL REFERENCES drivers(id) ON DELETE CASCADE,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX driver_dial_tokens_by_expiry ON driver_dial_tokens(expires_at);
ALTER TABLE call_reveals ADD COLUMN driver_id INTEGER REFERENCES drivers(id) ON DELETE SET NULL;
-- Licences, other pictures and the other platform's name of the driver
-- assigned to an order (a JSON object); manual deals are orders too.
ALTER TABLE orders ADD COLUMN driver_documents TEXT NOT NULL DEFAULT '';
ALTER TABLE orders ADD COLUMN manual_deal INTEGER NOT NULL DEFAULT 0;
ALTER TABLE orders ADD COLUMN deal_source TEXT NOT NULL DEFAULT '';
ALTER TABLE uploads ADD COLUMN used_at INTEGER;
CREATE TABLE shipper_lookups (
  id INTEGER PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  phone TEXT NOT NULL,
  state TEXT NOT NULL DEFAULT 'pending',  -- pending, approved, rejected
  shipper_name TEXT NOT NULL DEFAULT '',
  message TEXT NOT NULL DEFAULT '',
  saved_contact_id INTEGER REFERENCES contacts(id) ON DELETE SET NULL,
  decide_after INTEGER,  -- demo: decides itself from then on
  created_at INTEGER NOT NULL,
  decided_at INTEGER,
  seeded_for INTEGER
);
CREATE UNIQUE INDEX shipper_lookups_one_pending ON shipper_lookups(employee_id)
  WHERE state = 'pending';
CREATE INDEX shipper_lookups_by_employee ON shipper_lookups(employee_id, id);
CREATE TABLE dispatch_pool (
  id INTEGER PRIMARY KEY,
  demand_no TEXT NOT NULL DEFAULT '',
  shipper_name TEXT NOT NULL DEFAULT '',
  contact_name TEXT NOT NULL DEFAULT '',
  contact_phone TEXT NOT NULL DEFAULT '',
  cargo_name TEXT NOT NULL DEFAULT '',
  vehicle_type TEXT NOT NULL DEFAULT '',
  vehicle_length TEXT NOT NULL DEFAULT '',
  origin TEXT NOT NULL DEFAULT '',
  dest TEXT NOT NULL DEFAULT '',
  freight_amount REAL,
  created_at INTEGER NOT NULL,
  order_id INTEGER REFERENCES orders(id) ON DELETE SET NULL,
  assigned_to INTEGER REFERENCES employees(id) ON DELETE SET NULL,
  assigned_by INTEGER REFERENCES employees(id) ON DELETE SET NULL,
  assigned_at INTEGER,
  seeded_for INTEGER
);
CREATE INDEX dispatch_pool_free ON dispatch_pool(created_at) WHERE assigned_to IS NULL;
CREATE TABLE device_lock_resets (
  id INTEGER PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  by_employee_id INTEGER REFERENCES employees(id) ON DELETE SET NULL,
  device_id TEXT NOT NULL DEFAULT '',
  device_name TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
)sql",
      // 8: the driver finder's questions on a large driver table: runs from
      // one place latest first, whether a driver ran a route, and the
      // drivers of one truck.
      R"sql(
CREATE INDEX driver_trips_by_origin ON driver_trips(origin, at);
CREATE INDEX driver_trips_by_driver_route ON driver_trips(driver_id, origin, dest);
CREATE INDEX drivers_by_truck ON drivers(vehicle_type, vehicle_length);
)sql",
      // 9: memos handed over without a time of change; attendance (one row
      // per employee and UTC+8 day, written by one statement per punch),
      // work schedules and the company's calendar of exceptions to Monday to
      // Friday; what a deal earned, kept as it was when approved; the
      // follow-ups an employee wrote, by time.
      R"sql(
CREATE TABLE memos_rebuilt (
  id INTEGER PRIMARY KEY,
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  text TEXT NOT NULL,
  device_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER  -- NULL: unknown (handed over without one)
);
INSERT INTO memos_rebuilt (id, employee_id, text, device_id, created_at, updated_at)
SELECT id, employee_id, text, device_id, created_at, updated_at FROM memos;
DROP TABLE memos;
ALTER TABLE memos_rebuilt RENAME TO memos;
CREATE INDEX memos_by_employee ON memos(employee_id, updated_at);

CREATE TABLE attendance_days (
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  day TEXT NOT NULL,  -- UTC+8 calendar day, YYYY-MM-DD
  clock_in_at INTEGER NOT NULL,
  clock_in_status TEXT NOT NULL,  -- normal, late
  clock_in_device TEXT NOT NULL DEFAULT '',
  clock_out_at INTEGER,
  clock_out_status TEXT NOT NULL DEFAULT '',  -- normal, early
  clock_out_device TEXT NOT NULL DEFAULT '',
  seeded_for INTEGER,  -- demo: the account whose seed wrote it
  PRIMARY KEY (employee_id, day)
) WITHOUT ROWID;
-- Without a row an employee works 09:00 to 18:00.
CREATE TABLE work_schedules (
  employee_id INTEGER PRIMARY KEY REFERENCES employees(id) ON DELETE CASCADE,
  work_start TEXT NOT NULL,  -- HH:MM, UTC+8
  work_end TEXT NOT NULL
);
-- Days that differ from Monday to Friday: public holidays on weekdays
-- (is_workday 0) and weekend days worked in exchange (is_workday 1).
CREATE TABLE holidays (
  day TEXT PRIMARY KEY,  -- YYYY-MM-DD
  is_workday INTEGER NOT NULL,
  name TEXT NOT NULL DEFAULT ''
) WITHOUT ROWID;

ALTER TABLE order_reviews ADD COLUMN service_fee REAL;
ALTER TABLE order_reviews ADD COLUMN spread REAL;
UPDATE order_reviews SET
  spread = (SELECT o.shipper_price - o.driver_price FROM orders o WHERE o.id = order_id),
  service_fee = (SELECT o.shipper_price - o.driver_price FROM orders o WHERE o.id = order_id)
WHERE review_type = 'deal' AND state = 'approved';
CREATE INDEX order_follow_ups_by_employee ON order_follow_ups(employee_id, created_at);
)sql",
      // 10: one dial token per employee and driver, so that a number the
      // client revealed stays known under its token; a lead that went back
      // to the pool is told of as gone, not as one to follow up.
      R"sql(
DELETE FROM driver_dial_tokens WHERE EXISTS (
  SELECT 1 FROM driver_dial_tokens later
  WHERE later.employee_id = driver_dial_tokens.employee_id
    AND later.driver_id = driver_dial_tokens.driver_id
    AND (later.expires_at > driver_dial_tokens.expires_at OR
         (later.expires_at = driver_dial_tokens.expires_at AND
          later.token > driver_dial_tokens.token)));
CREATE UNIQUE INDEX driver_dial_tokens_one_per_driver
  ON driver_dial_tokens(employee_id, driver_id);
UPDATE messages SET category = 'lead_returned'
  WHERE category = 'shipper_reclaim' AND title = '线索已回到线索池';
)sql",
  };
  // Callers get a reference to the one shared list, not a copy: it is const, owned here and lasts
  // until the program's static objects are destroyed. With the ten steps above its size is 10,
  // which is also the number of the newest step, so a script inserted anywhere but at the end
  // would shift the number of each one after it.
  return steps;
}

}  // namespace backend
