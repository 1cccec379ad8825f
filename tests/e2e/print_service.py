"""A real print service for tests: a CUPS scheduler of the test's own.

It runs in the foreground as a child of the test, with its own configuration
folder, spool and loopback port; its queues write to /dev/null, and the
scheduler keeps every submitted document in its spool (PreserveJobFiles), so
a test reads back exactly what the client handed over. Clients reach it
through CUPS_SERVER (env()).
"""
import csv
import io
import os
import re
import shutil
import subprocess
import tempfile

from harness import bound, free_port, wait_for

_PACKAGES = {"cupsd": "cups-daemon", "lpadmin": "cups-client", "lpstat": "cups-client",
             "cupsdisable": "cups-client", "lp": "cups-bsd", "ipptool": "cups-ipp-utils",
             "pdfinfo": "poppler-utils", "pdftotext": "poppler-utils", "pdfimages": "poppler-utils"}

CUPSD_CONF = """\
Listen 127.0.0.1:{port}
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobFiles Yes
PreserveJobHistory Yes
MaxJobs 0
<Location />
  Order allow,deny
  Allow from all
</Location>
<Location /admin>
  Order allow,deny
  Allow from all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""

CUPS_FILES_CONF = """\
{user}FileDevice Yes
ServerRoot {root}
RequestRoot {root}/spool
CacheDir {root}/cache
StateDir {root}/state
TempDir {root}/spool/tmp
AccessLog {root}/log/access_log
ErrorLog {root}/log/error_log
PageLog {root}/log/page_log
"""

JOB_ATTRIBUTES_TEST = """\
{
  NAME "job"
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job_id
  ATTR keyword requested-attributes all
  STATUS successful-ok
  DISPLAY job-printer-uri
  DISPLAY copies
  DISPLAY job-state
  DISPLAY job-name
}
"""


def require_print_tools():
    names = ("cupsd", "lpadmin", "lpstat", "cupsdisable", "lp", "ipptool", "pdfinfo", "pdftotext", "pdfimages")
    missing = [n for n in names if shutil.which(n) is None and not os.path.exists("/usr/sbin/" + n)]
    if missing:
        raise AssertionError(f"missing tools: {', '.join(missing)} (scripts/install-deps installs "
                             f"{' '.join(sorted({_PACKAGES[n] for n in missing}))})")


def _tool(name):
    return shutil.which(name) or "/usr/sbin/" + name


class PrintService:
    """cupsd on a free loopback port; close() stops it and removes its folder."""

    def __init__(self):
        require_print_tools()
        self.root = tempfile.mkdtemp(prefix="quorvel-cups-")
        os.chmod(self.root, 0o755)
        for name in ("spool", "spool/tmp", "cache", "state", "log"):
            os.makedirs(os.path.join(self.root, name), exist_ok=True)
        self.proc = None
        # A port found free can be taken before cupsd binds it: try another.
        for _ in range(3):
            self.port = free_port()
            if self._start():
                return
        raise AssertionError(f"cupsd did not start:\n{self.errors()}")

    def _start(self):
        user = "User lp\nGroup lp\n" if os.geteuid() == 0 else ""
        with open(os.path.join(self.root, "cupsd.conf"), "w") as f:
            f.write(CUPSD_CONF.format(port=self.port))
        with open(os.path.join(self.root, "cups-files.conf"), "w") as f:
            f.write(CUPS_FILES_CONF.format(root=self.root, user=user))
        if os.geteuid() == 0:
            for name in ("spool", "cache", "state", "log"):
                shutil.chown(os.path.join(self.root, name), group="lp")
                os.chmod(os.path.join(self.root, name), 0o775)
            os.chmod(os.path.join(self.root, "spool", "tmp"), 0o1777)
        with open(os.path.join(self.root, "log", "stderr"), "w") as stderr:
            self.proc = subprocess.Popen(
                [_tool("cupsd"), "-f", "-c", os.path.join(self.root, "cupsd.conf"),
                 "-s", os.path.join(self.root, "cups-files.conf")],
                stdout=subprocess.DEVNULL, stderr=stderr)

        def ready():
            if self.proc.poll() is not None:
                return "exited"
            r = subprocess.run([_tool("lpstat"), "-r"], env=self.env(), capture_output=True, text=True)
            return "running" if "is running" in r.stdout and "not" not in r.stdout else None
        return wait_for(ready, what="cupsd to answer", seen=self.errors) == "running"

    def client_env(self):
        """What points a program at this service."""
        return {"CUPS_SERVER": f"127.0.0.1:{self.port}"}

    def env(self, **extra):
        env = dict(os.environ, CUPS_SERVER=f"127.0.0.1:{self.port}", **extra)
        env.pop("PRINTER", None)
        env.pop("LPDEST", None)
        return env

    def run(self, *argv):
        r = subprocess.run([_tool(argv[0]), *argv[1:]], env=self.env(), capture_output=True, text=True,
                           timeout=bound(60))
        if r.returncode != 0:
            raise AssertionError(f"{' '.join(argv)} failed: {r.stdout}{r.stderr}\n{self.errors()}")
        return r.stdout

    def add_queue(self, name, description, default=False):
        self.run("lpadmin", "-p", name, "-E", "-v", "file:///dev/null", "-D", description)
        if default:
            self.run("lpadmin", "-d", name)

    def stop_queue(self, name):
        self.run("cupsdisable", name)

    def documents(self):
        """{job id: path} of every document the service was given."""
        spool = os.path.join(self.root, "spool")
        found = {}
        for name in os.listdir(spool):
            m = re.fullmatch(r"d(\d+)-001", name)
            if m:
                found[int(m.group(1))] = os.path.join(spool, name)
        return found

    def job(self, job_id):
        """Some of the job's attributes: {name: text} (job-printer-uri, copies, job-state, job-name)."""
        test = os.path.join(self.root, "job.test")
        with open(test, "w") as f:
            f.write(JOB_ATTRIBUTES_TEST)
        out = self.run("ipptool", "-c", "-d", f"job_id={job_id}", f"ipp://127.0.0.1:{self.port}/", test)
        names, values = list(csv.reader(io.StringIO(out)))[:2]
        return dict(zip(names, values))

    def job_state(self, job_id):
        return self.job(job_id).get("job-state")

    def errors(self):
        text = ""
        for name in ("stderr", "error_log"):
            try:
                with open(os.path.join(self.root, "log", name)) as f:
                    text += f.read()[-3000:]
            except OSError:
                pass
        return text

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(bound(30))
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def pdf_info(path):
    """pdfinfo's fields: {"Pages": "1", "Page size": "226.77 x 283.46 pts", ...}."""
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    return {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in out.splitlines())}


def page_size_mm(path):
    m = re.match(r"([\d.]+) x ([\d.]+) pts", pdf_info(path)["Page size"])
    return float(m.group(1)) * 25.4 / 72, float(m.group(2)) * 25.4 / 72


def pdf_text(path):
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout


def pdf_images(path):
    """pdfimages' list: one row of its fields per picture in the document."""
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True, check=True).stdout
    return [line.split() for line in out.splitlines()[2:] if line.strip()]
