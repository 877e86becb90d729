#!/usr/bin/env python3
"""A fake cloud service for the tests, on 127.0.0.1 with a port of the system's choice.

Prints "PORT <n>" on its first output line once it listens; stops on SIGTERM or when its
standard input closes. Standard library only.

Every request under /api/ is logged (method, raw target, headers in order, body) and
answered by the next scripted reply, or, when none is queued, by the stateful cloud.
Control endpoints (never logged):
  GET  /_fake/log      the log as a JSON array of {method, target, headers, body}
  POST /_fake/script   appends replies (a JSON array) to the queue
  POST /_fake/unscript empties the queue
  POST /_fake/state    sets the stateful cloud's settings (JSON object, merged)
  GET  /_fake/records  the pushed records: {clientUuid: {"record": last, "count": n}}
  POST /_fake/reset    empties log, queue and records, restores the default settings

A scripted reply is a JSON object:
  kind    "reply" (default), "close" (close without any answer), "broken_body" (status
          line and headers announcing more body than is sent, then close), "hang_after_status"
          (status line and headers, then nothing until the delay is over), "endless" (a
          chunked body that never ends: the body again and again until the client goes),
          or "state" (let the stateful cloud answer, with the options below)
  status, reason, body (text, sent as is), headers (object), delay_ms (before answering),
  repeat (the body is sent this many times over)
  for "state": ack "all" (default), "none", "twice", "first_half", "lost" (the
          records are stored but the connection closes without an answer)
"""

import json
import os
import signal
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_STATE = {
    "pairing_code": "ABCD-1234",
    "token": "token-1",
    "venue": {"id": "venue-1", "name": "Café Morgenrot"},
    "location": {"id": "loc-1", "name": "Hauptstraße"},
    "register": {"id": "reg-1", "name": "Kasse 1"},
    # Pull replies in turn; the last one repeats.
    "pulls": [{"changes": {}, "full": False, "nextCursor": ""}],
    # When true, a pull answers the cloud's own state instead: every category and item
    # as last pushed (deleted ones as deletions), as another register would see it.
    "pull_from_records": False,
}


def pull_from_records(records):
    """The stored category and item records as pull rows."""
    changes = {"categories": [], "items": []}
    for uuid, seen in sorted(records.items()):
        r = seen["record"]
        if r.get("type") != "master" or r.get("entity") not in ("category", "item"):
            continue
        if r.get("deleted") == 1:
            row = {"id": uuid, "deleted": 1}
        elif r["entity"] == "category":
            d = r["data"]
            row = {"id": uuid, "name": d["name"], "sort": d["sort"]}
        else:
            d = r["data"]
            row = {"id": uuid, "category_id": d["categoryId"], "name": d["name"],
                   "price_cents": d["priceCents"], "tax_rate": d["taxRate"],
                   "takeaway_tax_rate": d["takeawayTaxRate"],
                   "available": 1 if d["available"] else 0, "sort": d["sort"],
                   "barcode": d["barcode"], "station": d["station"]}
        changes["categories" if r["entity"] == "category" else "items"].append(row)
    return {"changes": changes, "full": True, "nextCursor": "all"}


class Cloud:
    def __init__(self):
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.reset()

    def reset(self):
        with self.lock:
            self.log = []
            self.queue = []
            self.records = {}
            self.state = json.loads(json.dumps(DEFAULT_STATE))
            self.pull_index = 0


CLOUD = Cloud()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # keep the test output quiet
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_raw(self, status, reason, body=b"", headers=None, announce=None):
        lines = ["HTTP/1.1 %d %s" % (status, reason)]
        for name, value in (headers or {}).items():
            lines.append("%s: %s" % (name, value))
        lines.append("Content-Length: %d" % (len(body) if announce is None else announce))
        lines.append("Connection: close")
        head = ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8")
        self.wfile.write(head + body)
        self.wfile.flush()
        self.close_connection = True

    def send_endless(self, status, reason, chunk, headers=None):
        lines = ["HTTP/1.1 %d %s" % (status, reason)]
        for name, value in (headers or {}).items():
            lines.append("%s: %s" % (name, value))
        lines += ["Transfer-Encoding: chunked", "Connection: close"]
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("utf-8"))
        framed = b"%x\r\n" % len(chunk) + chunk + b"\r\n"
        try:
            while chunk and not CLOUD.stopping.is_set():
                self.wfile.write(framed)
        except OSError:  # the client stopped reading and closed
            pass
        self.drop()

    def send_json(self, status, value, reason=None):
        body = json.dumps(value).encode("utf-8")
        self.send_raw(status, reason or self.responses.get(status, ("Unknown",))[0], body,
                      {"Content-Type": "application/json"})

    def drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def handle_any(self, method):
        body = self.read_body()
        if self.path.startswith("/_fake/"):
            return self.control(method, body)
        # The request line as sent: http.server folds a leading "//" in self.path.
        parts = self.requestline.split(" ")
        target = parts[1] if len(parts) >= 3 else self.path
        entry = {
            "method": method,
            "target": target,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
        }
        with CLOUD.lock:
            CLOUD.log.append(entry)
            script = CLOUD.queue.pop(0) if CLOUD.queue else {"kind": "state"}
        self.play(script, method, body)

    def wait(self, ms):
        CLOUD.stopping.wait(ms / 1000.0)

    def play(self, script, method, body):
        kind = script.get("kind", "reply")
        if script.get("delay_ms") and kind != "hang_after_status":
            self.wait(script["delay_ms"])
        status = int(script.get("status", 200))
        reason = script.get("reason", self.responses.get(status, ("Unknown",))[0])
        payload = script.get("body", "").encode("utf-8") * int(script.get("repeat", 1))
        if kind == "close":
            return self.drop()
        if kind == "broken_body":
            self.send_raw(status, reason, payload, script.get("headers"), announce=len(payload) + 100)
            return self.drop()
        if kind == "hang_after_status":
            self.send_raw(status, reason, b"", script.get("headers"), announce=100)
            self.wait(script.get("delay_ms", 5000))
            return self.drop()
        if kind == "endless":
            return self.send_endless(status, reason, payload, script.get("headers"))
        if kind == "state":
            return self.stateful(method, body, script.get("ack", "all"))
        self.send_raw(status, reason, payload, script.get("headers"))

    def authorized(self):
        with CLOUD.lock:
            token = CLOUD.state["token"]
        return self.headers.get("Authorization") == "Bearer " + token

    def stateful(self, method, body, ack):
        path = self.path.split("?", 1)[0]
        if method == "POST" and path == "/api/pos/pair":
            try:
                code = json.loads(body).get("pairingCode")
            except (ValueError, AttributeError):
                return self.send_json(400, {"error": "bad request"})
            with CLOUD.lock:
                s = CLOUD.state
                if code != s["pairing_code"]:
                    reply = None
                else:
                    reply = {"deviceToken": s["token"], "venue": s["venue"],
                             "location": s["location"], "register": s["register"]}
            if reply is None:
                return self.send_json(404, {"error": "unknown code"})
            return self.send_json(200, reply)
        if not self.authorized():
            return self.send_json(401, {"error": "token"})
        if method == "GET" and path == "/api/pos/sync/pull":
            with CLOUD.lock:
                if CLOUD.state.get("pull_from_records"):
                    reply = pull_from_records(CLOUD.records)
                else:
                    pulls = CLOUD.state["pulls"]
                    reply = pulls[min(CLOUD.pull_index, len(pulls) - 1)]
                    CLOUD.pull_index += 1
            return self.send_json(200, reply)
        if method == "POST" and path == "/api/pos/sync/push":
            try:
                records = json.loads(body)["records"]
            except (ValueError, KeyError, TypeError):
                return self.send_json(400, {"error": "bad request"})
            acked = []
            with CLOUD.lock:
                for r in records:
                    uuid = r.get("clientUuid")
                    seen = CLOUD.records.setdefault(uuid, {"record": None, "count": 0})
                    seen["record"] = r
                    seen["count"] += 1
                    acked.append(uuid)
            if ack == "lost":
                return self.drop()
            if ack == "none":
                acked = []
            elif ack == "twice":
                acked = acked + acked
            elif ack == "first_half":
                acked = acked[: len(acked) // 2]
            return self.send_json(200, {"acked": acked})
        if path in ("/api/pos/guest-orders", "/api/pos/reservations") and method in ("GET", "POST"):
            return self.guests(method, path, body)
        return self.send_json(404, {"error": "no such call"})

    # Guest orders and reservations from the settings "guest_orders" and "reservations":
    # accepting or rejecting an order takes it off the list (ok false when it is not
    # listed), "done" is only acknowledged; answering a reservation sets its status.
    def guests(self, method, path, body):
        orders = path == "/api/pos/guest-orders"
        key = "guest_orders" if orders else "reservations"
        if method == "POST":
            try:
                request = json.loads(body)
                wanted, action = request["id"], request["action"]
            except (ValueError, KeyError, TypeError):
                return self.send_json(400, {"error": "bad request"})
        with CLOUD.lock:
            listed = CLOUD.state.setdefault(key, [])
            if method == "GET":
                reply = {"orders" if orders else "reservations": listed}
            elif orders and action == "done":
                reply = {"ok": True}
            elif orders:
                reply = {"ok": any(o.get("id") == wanted for o in listed)}
                CLOUD.state[key] = [o for o in listed if o.get("id") != wanted]
            else:
                for r in listed:
                    if r.get("id") == wanted:
                        r["status"] = "seated" if action == "arrived" else action
                reply = {}
        return self.send_json(200, reply)

    def control(self, method, body):
        what = self.path[len("/_fake/"):]
        with CLOUD.lock:
            if method == "GET" and what == "log":
                value = CLOUD.log
            elif method == "GET" and what == "records":
                value = CLOUD.records
            elif method == "POST" and what == "script":
                CLOUD.queue.extend(json.loads(body))
                value = len(CLOUD.queue)
            elif method == "POST" and what == "unscript":
                CLOUD.queue = []
                value = True
            elif method == "POST" and what == "state":
                CLOUD.state.update(json.loads(body))
                CLOUD.pull_index = 0
                value = True
            elif method == "POST" and what == "reset":
                value = None
            else:
                value = False
            text = json.dumps(value)
        if method == "POST" and what == "reset":
            CLOUD.reset()
        self.send_raw(200, "OK", text.encode("utf-8"), {"Content-Type": "application/json"})

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_DELETE(self):
        self.handle_any("DELETE")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True

    def stop(*_):
        CLOUD.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    # The test owns the fake: when its end of the pipe closes, the fake stops too.
    def watch_stdin():
        try:
            while os.read(0, 1024):
                pass
        except OSError:
            pass
        stop()

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.05)
    server.server_close()


if __name__ == "__main__":
    sys.exit(main())
