"""A Wayland proxy between one compositor and its clients that hides one
global from their registries, so that a client runs as under a compositor
without it (tobik's fallback without the layer shell, under sway)."""

import array
import os
import select
import socket
import struct
import threading

FDS_MAX = 28


class HideGlobal:
    def __init__(self, upstream, path, interface):
        self.upstream, self.interface = upstream, interface.encode()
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
            threading.Thread(target=self.relay, args=(client, server), daemon=True).start()

    def relay(self, client, server):
        registries = set()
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
                    while len(buf) >= 8:
                        obj, word = struct.unpack_from("<II", buf)
                        size, opcode = word >> 16, word & 0xFFFF
                        if len(buf) < size:
                            break
                        msg, buf = buf[:size], buf[size:]
                        if sock is client and obj == 1 and opcode == 1:
                            registries.add(struct.unpack_from("<I", msg, 8)[0])
                        if sock is server and obj in registries and opcode == 0:
                            length = struct.unpack_from("<I", msg, 12)[0]
                            if msg[16:16 + length - 1] == self.interface:
                                continue
                        out += msg
                    pending[sock] = buf
                    if not out:
                        continue
                    # Descriptors go no later than the bytes of their message.
                    passed, fds[sock] = fds[sock], []
                    anc_out = ([(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                 array.array("i", passed).tobytes())] if passed else [])
                    sent = peer[sock].sendmsg([out], anc_out)
                    peer[sock].sendall(out[sent:])
                    for fd in passed:
                        os.close(fd)
        except OSError:
            return
        finally:
            client.close()
            server.close()

    def close(self):
        self.listener.close()
