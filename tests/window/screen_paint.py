#!/usr/bin/env python3
"""The screen side of message_paint.js: captures the X screen itself when the page says
it is about to write a message line and once it has, and checks that the pixels inside
the line's box changed and show the line's colour. The engine's own snapshot paints the
page afresh and would hide a region the engine failed to repaint; the screen does not.

Usage: screen_paint.py TRACE PID GRAB WK_INVOKE DATA_HOME SHOTS_DIR
TRACE is the window's standard error (its "wk-trace: test paint ..." lines) and PID the
process that runs the window; GRAB writes the screen as a PPM file; WK_INVOKE and
DATA_HOME reach the window's register, where the sign "captured <step> before|after" is
left as a customer's name for the page, which waits for it. Prints one line per step and
the captures' files stay in SHOTS_DIR; exits 1 on a fault.
"""

import json
import os
import re
import subprocess
import sys
import time

# The lines' own backgrounds: the info line's green, the error line's red.
COLOURS = {'msg': (0xEC, 0xFD, 0xF5), 'err': (0xFE, 0xF2, 0xF2)}
# A line shows when its colour fills at least this share of its box (the rest is text
# and rounded corners); the box changed when at least this share of it differs.
SHOWN = 0.5
CHANGED = 0.3
# Only a run that hangs or a line that never shows meets these.
PAINT_WAIT_S = 10
RUN_WAIT_S = 240


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    magic, size, depth, pixels = data.split(b'\n', 3)
    if magic != b'P6' or depth != b'255':
        raise ValueError(path + ': not a binary PPM')
    width, height = map(int, size.split())
    return width, height, pixels


def samples(shot, box):
    """The pixels inside the box (inset by 3, every third column), as RGB tuples."""
    width, height, pixels = shot
    x, y, w, h = box
    out = []
    for row in range(max(0, y + 3), min(height, y + h - 3)):
        for col in range(max(0, x + 3), min(width, x + w - 3), 3):
            at = (row * width + col) * 3
            out.append(tuple(pixels[at:at + 3]))
    return out


def share(values, test):
    return sum(1 for v in values if test(v)) / len(values) if values else 0.0


def window_origin():
    """Where the register's window lies on the screen (its page fills it)."""
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True,
                          check=True).stdout
    for line in tree.splitlines():
        if '"Wenu Kasse": ("de.wenu.kasse"' in line:
            found = re.search(r'\s\d+x\d+[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+)\s*$', line)
            if found:
                return int(found.group(1)), int(found.group(2))
    raise RuntimeError('the register\'s window is not on the screen')


def main():
    trace, pid, grab, invoke, data_home, shots = sys.argv[1:7]
    env = dict(os.environ, XDG_DATA_HOME=data_home)

    def capture(name):
        path = os.path.join(shots, re.sub(r'\W+', '-', name) + '.ppm')
        subprocess.run([grab, path], check=True)
        return read_ppm(path)

    def sign(name):
        request = {'cmd': 'save_customer', 'args': {
            'id': None, 'name': 'captured ' + name, 'phone': '', 'email': '', 'note': '',
            'loyaltyPoints': 0}}
        answer = subprocess.run([invoke], input=json.dumps(request) + '\n', env=env,
                                capture_output=True, text=True, check=True).stdout
        if '"err"' in answer:
            raise RuntimeError('leaving the sign: ' + answer.strip())

    faults = []
    before = {}
    done = 0
    deadline = time.monotonic() + RUN_WAIT_S
    while True:
        with open(trace, errors='replace') as f:
            lines = [l for l in f if l.startswith('wk-trace: test paint ')]
        for line in lines[done:]:
            done += 1
            # The trace ends each line with the time since the start, "(N ms)".
            words = re.sub(r'\s\(\d+ ms\)\s*$', '', line).split()[3:]
            if words[0] == 'done':
                for fault in faults:
                    print('FAULT: ' + fault)
                return 1 if faults else 0
            if words[0] == 'failed':
                print('FAULT: the page says: ' + ' '.join(words[1:]))
                return 1
            if words[0] == 'before':
                name = ' '.join(words[1:])
                before[name] = capture(name + ' before')
                sign(name + ' before')
                continue
            kind, box = words[-5], [int(v) for v in words[-4:]]
            name = ' '.join(words[1:-5])
            ox, oy = window_origin()
            box[0] += ox
            box[1] += oy
            colour = COLOURS[kind]
            give_up = time.monotonic() + PAINT_WAIT_S
            while True:
                after = capture(name + ' after')
                now = samples(after, box)
                shown = share(now, lambda p: p == colour)
                if shown >= SHOWN or time.monotonic() > give_up:
                    break
                time.sleep(0.2)
            was = samples(before[name], box)
            changed = share(list(zip(was, now)), lambda pair: pair[0] != pair[1])
            print(f'{name}: {kind} line at {box}: {shown:.0%} in its colour, '
                  f'{changed:.0%} changed')
            if shown < SHOWN:
                faults.append(f'{name}: the {kind} line is not painted on the screen '
                              f'({shown:.0%} of its box in its colour after {PAINT_WAIT_S} s)')
            elif changed < CHANGED:
                faults.append(f'{name}: the screen inside the {kind} line\'s box hardly '
                              f'changed ({changed:.0%})')
            sign(name + ' after')
        if time.monotonic() > deadline:
            print(f'FAULT: the page did not finish within {RUN_WAIT_S} s')
            return 1
        try:
            os.kill(int(pid), 0)
        except OSError:
            print('FAULT: the window ended before the page finished')
            return 1
        time.sleep(0.05)


if __name__ == '__main__':
    sys.exit(main())
