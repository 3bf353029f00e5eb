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


def send(sock, data, fds):
    """data with its descriptors, which are closed here."""
    anc = ([(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds).tobytes())]
           if fds else [])
    sent = sock.sendmsg([data], anc)
    sock.sendall(data[sent:])
    for fd in fds:
        os.close(fd)


class Connection:
    """What one client bound and made, read from its requests and events."""

    def __init__(self, client):
        self.client = client
        self.lock = threading.Lock()
        self.registries = set()
        self.bound = {}        # object id: (interface, global name)
        self.layers = {}       # live layer surface id: (wl_surface id, wl_output id or 0)
        self.entered = {}      # wl_surface id: wl_output id
        self.first_surface = None
        self.attaches = 0
        self.holding = False
        self.held, self.held_fds = b"", []
        self.late = None       # events held back for a while: [(bytes, fds)]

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
            # Its ids may come back as other objects.
            surface, _ = self.layers.pop(obj)
            self.entered.pop(surface, None)
        elif (self.bound.get(obj, (None,))[0] == b"wl_compositor" and opcode == 0
              and self.first_surface is None):
            self.first_surface = struct.unpack_from("<I", msg, 8)[0]
        elif obj == self.first_surface and opcode == 1:
            self.attaches += 1

    def event(self, obj, opcode, msg):
        if opcode == 0 and any(obj == surface for surface, _ in self.layers.values()):
            self.entered[obj] = struct.unpack_from("<I", msg, 8)[0]

    def unplug(self, index, late=0):
        """The output made `index`-th (from 0; wlroots says no position in
        wl_output.geometry) goes: True when this client had bound it. The
        compositor's events that follow reach the client `late` seconds
        later (a slow compositor), its requests at once."""
        outputs = sorted((name, o) for o, (interface, name) in self.bound.items()
                         if interface == b"wl_output")
        if index >= len(outputs):
            return False
        name, output = outputs[index]
        events = b""
        for layer, (surface, on) in self.layers.items():
            if (on or self.entered.get(surface)) == output:
                events += struct.pack("<II", layer, 8 << 16 | 1)  # closed
        for registry in self.registries:
            events += struct.pack("<III", registry, 12 << 16 | 1, name)  # global_remove
        del self.bound[output]
        with self.lock:
            self.client.sendall(events)
            if late:
                self.late = []
                threading.Timer(late, self.send_late).start()
        return True

    def send_late(self):
        with self.lock:
            for data, fds in self.late:
                send(self.client, data, fds)
            self.late = None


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

    def unplug(self, index, late=0):
        return any([c.unplug(index, late) for c in self.connections])

    def holding(self):
        return any(c.holding for c in self.connections)

    def release(self):
        """Sends what was held, and holds nothing more."""
        self.hold = False
        for c in self.connections:
            with c.lock:
                if c.holding:
                    c.holding = False
                    send(c.server, c.held, c.held_fds)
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
                    with conn.lock:
                        if sock is server and conn.late is not None:
                            conn.late.append((out, passed))
                        else:
                            send(peer[sock], out, passed)
        except OSError:
            return
        finally:
            self.connections.remove(conn)
            client.close()
            server.close()

    def close(self):
        self.listener.close()
