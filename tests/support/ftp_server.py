"""FTP server for the tests: pyftpdlib on loopback.

Usage: ftp_server.py HOME [ADDRESS]
Binds a free port on ADDRESS (default 127.0.0.1), prints it on one line, then
serves until stdin closes (so it never outlives the test that started it).
"""
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    home = sys.argv[1]
    address = sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1"
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "secret", home, perm="elradfmwMT")
    authorizer.add_user("reader", "secret", home, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    server = FTPServer((address, 0), handler)
    print(server.socket.getsockname()[1], flush=True)

    def stop_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
