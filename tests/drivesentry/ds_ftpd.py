"""FTP peer for the drive monitor's upload tests, on 127.0.0.1 only.

ds_ftpd.py <folder> <user> <password> <login-record>
Prints the port, then serves until killed. Every login attempt appends a
line "ok <user>" or "failed <user>" to the record file.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder, user, password, record = sys.argv[1:5]


def note(text):
    with open(record, "a") as f:
        f.write(text + "\n")


class Handler(FTPHandler):
    auth_failed_timeout = 0

    def on_login(self, username):
        note("ok " + username)

    def on_login_failed(self, username, password):
        note("failed " + username)


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, folder, perm="elradfmw")
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
