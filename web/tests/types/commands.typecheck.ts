// Compiled by `npm run typecheck`, never run: each marked line must stay a
// type error, so the command map keeps catching these mistakes at build time.

import { call } from '../../src/bridge';

export async function commandMapCatchesMistakes(): Promise<void> {
  // @ts-expect-error a misspelt command name
  await call('staus');
  // @ts-expect-error a name outside the catalogue
  await call('drop_database', {});

  // @ts-expect-error a misspelt argument key
  await call('staff_login', { staffID: 'a', pin: '1234' });
  // @ts-expect-error a required argument left out
  await call('start_standalone', {});
  // @ts-expect-error an argument of the wrong kind
  await call('open_shift', { openingFloatCents: '10,00' });
  // @ts-expect-error an argument for a command that reads none
  await call('status', { verbose: true });
  // @ts-expect-error a wrong key inside a record argument
  await call('book_order', { lines: [{ itemId: 'i1', qty: 1 }], payments: [], dineIn: false });
  // @ts-expect-error a shell ability with the wrong options
  await call('plugin:dialog|save', { options: { path: 'a.csv', filters: [] } });

  const status = await call('status');
  // @ts-expect-error a misspelt answer field
  void status.piared;
  const summary = await call('storno_order', { orderUuid: 'u1' });
  // @ts-expect-error an answer field of another record
  void summary.sold_at;
  const count: number = await call('print_queue_count');
  // @ts-expect-error an answer of the wrong type
  const name: string = await call('pos_state');
  void count;
  void name;
}
