"""A Wayland proxy between one compositor and its clients that reads what
passes and can change what the clients see: hide a global from their
registries (tobik's fallback without the layer shell, under sway), or
unplug an output as a compositor does (sway 1.7's headless outputs cannot
be removed): its layer surfaces closed, then its global removed; or hold
a client's requests from its first surface's second attach on (the frame
that follows the first one) until released."""

import array
import os
import select
import socket
import struct
import threading

FDS_MAX = 28


def string_at(msg, offset):
    """A string argument: its text and the offset past it."""
    length = struct.unpack_from("<I", msg, offset)[0]
    text = msg[offset + 4:offset + 4 + length - 1]
    return text, offset + 4 + (length + 3) // 4 * 4


class Connection:
    """What one client bound and made, read from its requests and events."""

    def __init__(self, client):
        self.client = client
        self.lock = threading.Lock()
        self.registries = set()
        self.bound = {}        # object id: (interface, global name)
        self.layers = {}       # layer surface id: (wl_surface id, wl_output id or 0)
        self.destroyed = set()
        self.entered = {}      # wl_surface id: wl_output id
        self.first_surface = None
        self.attaches = 0
        self.holding = False
        self.held, self.held_fds = b"", []

    def request(self, obj, opcode, msg):
        if obj == 1 and opcode == 1:
            self.registries.add(struct.unpack_from("<I", msg, 8)[0])
        elif obj in self.registries and opcode == 0:
            name = struct.unpack_from("<I", msg, 8)[0]
            interface, at = string_at(msg, 12)
            new_id = struct.unpack_from("<I", msg, at + 4)[0]
            self.bound[new_id] = (interface, name)
        elif self.bound.get(obj, (None,))[0] == b"zwlr_layer_shell_v1" and opcode == 0:
            self.layers[struct.unpack_from("<I", msg, 8)[0]] = struct.unpack_from("<II", msg, 12)
        elif obj in self.layers and opcode == 7:
            self.destroyed.add(obj)
        elif (self.bound.get(obj, (None,))[0] == b"wl_compositor" and opcode == 0
              and self.first_surface is None):
            self.first_surface = struct.unpack_from("<I", msg, 8)[0]
        elif obj == self.first_surface and opcode == 1:
            self.attaches += 1

    def event(self, obj, opcode, msg):
        if opcode == 0 and any(obj == surface for surface, _ in self.layers.values()):
            self.entered[obj] = struct.unpack_from("<I", msg, 8)[0]

    def unplug(self, index):
        """The output made `index`-th (from 0; wlroots says no position in
        wl_output.geometry) goes: True when this client had bound it."""
        outputs = sorted((name, o) for o, (interface, name) in self.bound.items()
                         if interface == b"wl_output")
        if index >= len(outputs):
            return False
        name, output = outputs[index]
        events = b""
        for layer, (surface, on) in self.layers.items():
            if layer not in self.destroyed and (on or self.entered.get(surface)) == output:
                events += struct.pack("<II", layer, 8 << 16 | 1)  # closed
        for registry in self.registries:
            events += struct.pack("<III", registry, 12 << 16 | 1, name)  # global_remove
        del self.bound[output]
        with self.lock:
            self.client.sendall(events)
        return True


class WaylandProxy:
    def __init__(self, upstream, path, hide=None, hold=False):
        self.upstream, self.hide = upstream, hide.encode() if hide else None
        self.hold = hold
        self.connections = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        os.chmod(path, 0o777)
        self.listener.listen(8)
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.upstream)
            conn = Connection(client)
            conn.server = server
            self.connections.append(conn)
            threading.Thread(target=self.relay, args=(conn, server), daemon=True).start()

    def unplug(self, index):
        return any([c.unplug(index) for c in self.connections])

    def holding(self):
        return any(c.holding for c in self.connections)

    def release(self):
        """Sends what was held, and holds nothing more."""
        self.hold = False
        for c in self.connections:
            with c.lock:
                if c.holding:
                    c.holding = False
                    anc = ([(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                             array.array("i", c.held_fds).tobytes())] if c.held_fds else [])
                    sent = c.server.sendmsg([c.held], anc)
                    c.server.sendall(c.held[sent:])
                    for fd in c.held_fds:
                        os.close(fd)
                    c.held, c.held_fds = b"", []

    def relay(self, conn, server):
        client = conn.client
        pending = {client: b"", server: b""}
        fds = {client: [], server: []}
        peer = {client: server, server: client}
        try:
            while True:
                ready, _, _ = select.select([client, server], [], [])
                for sock in ready:
                    data, anc, _, _ = sock.recvmsg(65536, socket.CMSG_SPACE(FDS_MAX * 4))
                    if not data:
                        return
                    for level, kind, raw in anc:
                        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                            got = array.array("i")
                            got.frombytes(raw[:len(raw) - len(raw) % 4])
                            fds[sock].extend(got)
                    buf = pending[sock] + data
                    out = b""
                    if sock is client:
                        conn.lock.acquire()
                        was_holding = conn.holding
                    while len(buf) >= 8:
                        obj, word = struct.unpack_from("<II", buf)
                        size, opcode = word >> 16, word & 0xFFFF
                        if len(buf) < size:
                            break
                        msg, buf = buf[:size], buf[size:]
                        if sock is client:
                            conn.request(obj, opcode, msg)
                            if self.hold and conn.attaches == 2 and not conn.held:
                                conn.holding = True
                            if conn.holding:
                                conn.held += msg
                                continue
                        else:
                            if (self.hide and obj in conn.registries and opcode == 0
                                    and string_at(msg, 12)[0] == self.hide):
                                continue
                            conn.event(obj, opcode, msg)
                        out += msg
                    pending[sock] = buf
                    if sock is client:
                        # Descriptors that came while holding are held;
                        # those of a burst the hold began in go with what
                        # passed of it (early, never late).
                        if conn.holding and (was_holding or not out):
                            conn.held_fds.extend(fds[sock])
                            fds[sock] = []
                        conn.lock.release()
                    if not out:
                        continue
                    # Descriptors go no later than the bytes of their message.
                    passed, fds[sock] = fds[sock], []
                    anc_out = ([(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                 array.array("i", passed).tobytes())] if passed else [])
                    lock = conn.lock
                    with lock:
                        sent = peer[sock].sendmsg([out], anc_out)
                        peer[sock].sendall(out[sent:])
                    for fd in passed:
                        os.close(fd)
        except OSError:
            return
        finally:
            self.connections.remove(conn)
            client.close()
            server.close()

    def close(self):
        self.listener.close()
