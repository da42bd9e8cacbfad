#!/usr/bin/env python3
"""A small HTTPS proxy for the WebDAV tests: it answers CONNECT to 127.0.0.1 with
"200 Connection established" (and a header of its own, as real proxies send) and then relays
bytes both ways. It listens on a free port of 127.0.0.1, writes that port to PORT_FILE once it
listens, and appends each tunnel's target to LOG_FILE.

    connect_proxy.py PORT_FILE LOG_FILE
"""
import os
import socket
import sys
import threading

MAX_HEAD = 16 * 1024


def relay(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def serve(client, log_path, log_lock):
    with client:
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = client.recv(4096)
            if not chunk or len(head) > MAX_HEAD:
                return
            head += chunk
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split()
        if len(parts) != 3 or parts[0] != "CONNECT":
            client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        host, _, port = parts[1].rpartition(":")
        if host not in ("127.0.0.1", "localhost") or not port.isdigit():
            client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
            upstream.settimeout(None)
        except OSError:
            client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        with upstream:
            with log_lock, open(log_path, "a") as log:
                log.write(parts[1] + "\n")
            client.sendall(b"HTTP/1.1 200 Connection established\r\n"
                           b"Proxy-Agent: fe-test-proxy\r\n\r\n")
            rest = head.split(b"\r\n\r\n", 1)[1]
            if rest:
                upstream.sendall(rest)
            back = threading.Thread(target=relay, args=(upstream, client), daemon=True)
            back.start()
            relay(client, upstream)
            back.join()


def main():
    port_path, log_path = sys.argv[1], sys.argv[2]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    # Written whole under another name, then renamed: a reader never sees half a port.
    with open(port_path + ".tmp", "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.rename(port_path + ".tmp", port_path)
    log_lock = threading.Lock()
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, log_path, log_lock), daemon=True).start()


if __name__ == "__main__":
    main()
