import { describe, expect, it } from 'vitest';
import { linesRoom } from '../../src/screens/ticket_room';

describe("the ticket's lines get the room the window leaves them", () => {
  it.each([
    // till top, window height, ticket without lines, room for the lines
    // no box open: the whole ticket below the till's top, 16 kept under it
    // never less than two lines: the ticket then grows past its room
    [200, 640, 350, 80, 'small window, least room'],
    [180, 640, 300, 144, 'small window'],
    [180, 820, 300, 324, 'large window'],
    // a box pushes the till into the lower half: the ticket fits once scrolled to the till
    [400, 640, 300, 308, 'box open'],
    [1500, 820, 300, 488, 'several boxes open'],
  ])('till at %i in %i, %i around the lines: %i (%s)', (top, height, around, room) => {
    expect(linesRoom(top, height, around)).toBe(room);
  });
});
