"""FTP peer for the drive monitor's upload tests, on 127.0.0.1 only.

ds_ftpd.py <folder> <user> <password> <login-record> [<working-folder> <plant>]
Prints the port, then serves until killed. Every login attempt appends a
line "ok <user>" or "failed <user>" to the record file.
With a working folder, the first upload is refused, and before the refusal
the file of the uploaded name in the working folder is replaced by what
<plant> says: "link:<target>" a symbolic link to target, "fifo" a FIFO.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder, user, password, record = sys.argv[1:5]
work, plant = (sys.argv[5:7] + [None, None])[:2]


def note(text):
    with open(record, "a") as f:
        f.write(text + "\n")


class Handler(FTPHandler):
    auth_failed_timeout = 0
    refused = False

    def on_login(self, username):
        note("ok " + username)

    def on_login_failed(self, username, password):
        note("failed " + username)

    def ftp_STOR(self, file, mode="w"):
        if work is not None and not Handler.refused:
            Handler.refused = True
            name = os.path.join(work, os.path.basename(file))
            try:
                os.unlink(name)
            except FileNotFoundError:
                pass
            if plant == "fifo":
                os.mkfifo(name)
            else:
                os.symlink(plant[len("link:"):], name)
            self.respond("550 Refused once.")
            return None
        return super().ftp_STOR(file, mode)


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, folder, perm="elradfmw")
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
