"""The build's cimserver with the provider on a fresh copy of a simulated host, for test scripts.

cim_test_server starts and stops it as every other test does; users log in over loopback TCP.
"""
import os
import re
import subprocess
import tempfile


class HostServer:
    """The root of `host_xml` generated under a new folder (`work`), served until `stop()`."""

    def __init__(self, argv, users, prefix):
        test_server, provider, hxsim, host_xml, sim_bin = argv[:5]
        self.work = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.work, 0o711)  # the server's users reach the socket inside
        self.root = os.path.join(self.work, "root")
        subprocess.run([hxsim, "gen-root", host_xml, self.root], check=True)
        self.log = os.path.join(self.work, "server.out")
        env = {"PATH": "/usr/bin:/bin", "QVU_SYSROOT": self.root, "QVU_SIM_HOST": host_xml, "QVU_SIM_BIN": sim_bin,
               "TZ": "UTC"}
        self.proc = subprocess.Popen(
            [test_server, "--socket", os.path.join(self.work, "cim.socket"), "--provider", provider,
             "--log", self.log, "--passwd-file", os.path.join(self.work, "passwd")]
            + [a for user, password in users.items() for a in ("--user", user + "=" + password)]
            + [a for name, value in env.items() for a in ("--env", name + "=" + value)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        # The test server prints the ready line once the server listens, or ends when it did not.
        m = re.search(r"127\.0\.0\.1:(\d+)", self.proc.stdout.readline())
        self.port = m.group(1) if m else None

    def stop(self):
        """Stops the server; True when it stopped cleanly."""
        self.proc.stdin.close()
        return self.proc.wait() == 0
