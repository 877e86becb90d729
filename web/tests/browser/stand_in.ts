// The commands that the real back end does not offer yet. Only these may be
// answered by the in-test stand-in (fake_backend.ts); a page that calls any
// other command the back end lacks fails its test. Whoever builds one of these
// commands takes it off the list; the list shrinks to empty and is then deleted,
// together with the stand-in.

import type { CommandName } from '../../src/commands';

export const STAND_IN_COMMANDS: readonly CommandName[] = [
  // Guest orders, reservations and jobs
  'guest_orders_fetch',
  'guest_order_accept',
  'guest_order_accept_job',
  'guest_order_reject',
  'guest_jobs',
  'guest_job_done',
  'guest_job_cancel',
  'job_driver_note_print',
  'reservations_fetch',
  'reservation_ack',
];

export function isStandIn(cmd: string): boolean {
  return (STAND_IN_COMMANDS as readonly string[]).includes(cmd);
}

// The dispatcher's answer to a name it does not know.
export function notFoundText(cmd: string): string {
  return `Command ${cmd} not found`;
}

export function isNotFound(cmd: string, reply: { ok: unknown } | { err: string }): boolean {
  return 'err' in reply && reply.err === notFoundText(cmd);
}
