#!/usr/bin/env python3
"""Fault sweep: both programs on the sample nodelist, one injected fault per run.

Every system call that talmerix and its interpreter make after their start-up (the dynamic
loader's, or the C library's own in a static program) is failed in turn (each occurrence, or
a sample of the frequent ones) with EIO,
ENOSPC, EACCES, ENOMEM, EMFILE and EINTR, and a write is made to return 0; signals arrive
at chosen calls and after random delays. Each run is checked:

- no process ends by a signal other than the one sent to the run;
- exit status 0 only with the good listing, no NODELIST.TMP and no other file left behind;
- NODELIST.BBS unchanged;
- an EINTR from a call that can be interrupted changes nothing: the same exit status and
  the same files as the run without a fault;
- after a fault in an interpreter, one more run ends with 0 and leaves the folder as the run
  without a fault does (nothing of a killed copy stays);
- a second run started at a chosen moment of a slowed run ends with 70 and its one line
  while the first works, and the first is not disturbed;
- with talmerix alone killed by SIGKILL at a chosen moment, a second run started right
  after ends with 70 while its interpreter still works, or with 0 only when nothing of the
  killed run comes after it; the run after that ends as the run without a fault;
- with NODELIST.TMP made a link to another file over and over while a run goes on, that
  file is never written and a run ends with 0 only with the good listing;
- with a FIFO renamed over NODELIST.TMP over and over while a run goes on, no run waits in
  it: each ends with 0 and the good listing, 53 or 75;
- with NODELIST.BBS another account's link to a private file, itself or through a folder
  on the way of the run's own link (as root only), the run ends with 53 and no file in the
  folder holds a byte of the private file;
- on a terminal, `stty -a`, the cursor's visibility and the scroll region as before.

The occurrence of a call is counted per process, as strace counts for when=N. talmerix is
traced alone; each staging command's interpreter is traced alone through
traced-interpreter.sh named by COMSPEC, so a fault strikes exactly one process. A failing
case is printed with the options that run it again alone, its folder kept.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
WRAPPER = Path(__file__).resolve().parent / "traced-interpreter.sh"

ERROR_FAULTS = ["EIO", "ENOSPC", "EACCES", "ENOMEM", "EMFILE", "EINTR"]
SHORT_WRITE = "retval=0"
SLOWDOWN_US = 1000
NO_FAULT = "none"
SIGNALS = ["SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGPIPE"]
# An interpreter may also be ended by a signal that nobody can catch.
INTERPRETER_SIGNALS = SIGNALS + ["SIGKILL"]
# Forces the interpreter's named partial copy (the unnamed one refused), fails the copy and
# then the removal of the partial copy: the next copy must remove what is left.
FALLBACK_UNLINK = "fallback+failed-unlink"
BUSY_LINE = re.compile(r"talmerix: /.*: locked by another run or a program it started\n")
WRITE_CALLS = {"write", "writev", "pwrite64", "pwritev", "pwritev2", "copy_file_range",
               "sendfile", "splice"}
# Calls that can end with EINTR on a real system (slow devices, FUSE and network file
# systems): after one of these an EINTR must be retried and leave no trace. fcntl is not
# among them: it waits only for locks, which neither program takes.
INTERRUPTIBLE_CALLS = WRITE_CALLS | {
    "read", "readv", "pread64", "preadv", "preadv2", "open", "openat", "openat2", "creat",
    "close", "wait4", "waitid", "ioctl", "poll", "ppoll", "select", "pselect6",
    "nanosleep", "clock_nanosleep", "fsync", "fdatasync", "ftruncate", "truncate",
    "flock", "unlink", "unlinkat", "rename", "renameat", "renameat2", "stat", "lstat",
    "fstat", "newfstatat", "statx", "access", "faccessat", "faccessat2", "linkat",
    "symlinkat", "mkdirat", "fchmod", "dup2", "dup3", "epoll_wait", "epoll_pwait",
    "rt_sigtimedwait", "rt_sigsuspend", "pause", "futex", "getdents64"}
# exit_group ends the process whatever it returns.
UNFAILING_CALLS = {"exit_group", "exit"}

COMMAND_OF_TARGET = {"copy": "COPY", "delete": "DEL"}
# Runs slowed down as a whole: a signal to the group, a second run, links or FIFOs planted in
# the staging file's place.
SLOWED_TARGETS = ("group", "second", "planted", "fifo")
# SIGKILL to talmerix alone comes within this many seconds of the start, while its copy,
# slowed down much more, is at work; the copy's interpreter then goes on as an orphan.
ORPHAN_SLOWDOWN_US = 5000
ORPHAN_WINDOW = 0.15
PLANTED_NAME = "planted-link"
VICTIM_NAME = "victim"
# The nodelist planted as another account's link: the link itself, or the folder on the way
# of the run's own link.
NODELIST_LINK_SHAPES = ("itself", "folder")
OTHER_ACCOUNT = 54321
VICTIM_NODELIST = b"REGION 7          Victim Region\r\n1     2400Victim Board\r\n"
# What a listing converted from it would show.
VICTIM_MARK = b"Victim"
PIPE_TARGETS = ["talmerix", "copy", "delete"]
NODELIST, STAGING, LISTING = "NODELIST.BBS", "NODELIST.TMP", "TALMERIX.BBS"

CASE_TIMEOUT = 30.0
LONG_REPEATS = 120
TMUX_COLUMNS, TMUX_ROWS = 80, 25
KEY_PROMPT = "Hit any key"
PROMPT_UNSEEN = 3.0


def sample_nodelist() -> bytes:
    return (SOURCE_DIR / "examples" / NODELIST).read_bytes()


def stale_staging() -> bytes:
    # An older, shorter nodelist left by an interrupted run: converting it gives a listing
    # that differs from the good one.
    lines = sample_nodelist().split(b"\r\n")
    return b"\r\n".join(lines[:3]) + b"\r\n"


def long_nodelist() -> bytes:
    # Long enough for several reads of the staging file and hundreds of listing blocks.
    return sample_nodelist() * LONG_REPEATS


def arrange_fresh(work: Path) -> None:
    (work / NODELIST).write_bytes(sample_nodelist())


def arrange_long(work: Path) -> None:
    (work / NODELIST).write_bytes(long_nodelist())


def arrange_stale(work: Path) -> None:
    arrange_fresh(work)
    (work / LISTING).write_bytes(b"AN OLDER, LONGER LISTING\r\n" * 200)
    (work / STAGING).write_bytes(stale_staging())


def arrange_blocked(work: Path) -> None:
    # A folder in the listing's place: the run ends with a fatal report and the key prompt.
    arrange_fresh(work)
    (work / LISTING).mkdir()


SCENARIOS = {"fresh": arrange_fresh, "stale": arrange_stale, "blocked": arrange_blocked,
             "long": arrange_long}
# The scenario whose run without a fault gives the good listing of each.
GOOD_LISTING_FROM = {"fresh": "fresh", "stale": "fresh", "blocked": "fresh", "long": "long"}
NODELIST_OF = {"fresh": sample_nodelist, "stale": sample_nodelist, "blocked": sample_nodelist,
               "long": long_nodelist}


def snapshot(work: Path) -> dict:
    files = {}
    for entry in sorted(work.rglob("*")):
        name = str(entry.relative_to(work))
        if entry.is_symlink():
            files[name] = ("link", os.readlink(entry))
        elif entry.is_fifo():
            files[name] = ("fifo",)
        elif entry.is_dir():
            files[name] = ("folder",)
        else:
            try:
                files[name] = ("file", entry.read_bytes())
            except OSError as error:
                files[name] = ("unreadable", str(error))
    return files


def describe_difference(before: dict, after: dict) -> str:
    parts = []
    for name in sorted(set(before) | set(after)):
        if name not in after:
            parts.append(f"{name} missing")
        elif name not in before:
            parts.append(f"{name} left")
        elif before[name] != after[name]:
            parts.append(f"{name} differs")
    return ", ".join(parts)


SYSCALL_LINE = re.compile(r"^(?:\d+ +)?([a-z_0-9]+)\((.*)")
FRAME_LINE = re.compile(r"^ > (\S+)")
END_LINE = re.compile(r"^(?:\d+ +)?\+\+\+ (?:exited with (\d+)|killed by (SIG[A-Z0-9]+))")


@dataclasses.dataclass
class Call:
    name: str
    occurrence: int
    text: str
    frames: list
    terminal: bool = False
    break_before: str | None = None


def parse_calls(log: str) -> list[Call]:
    calls: list[Call] = []
    counts: dict[str, int] = {}
    for line in log.splitlines():
        frame = FRAME_LINE.match(line)
        if frame:
            if calls:
                calls[-1].frames.append(frame.group(1))
            continue
        match = SYSCALL_LINE.match(line)
        if not match or match.group(1) == "restart_syscall":
            continue
        name = match.group(1)
        counts[name] = counts.get(name, 0) + 1
        calls.append(Call(name, counts[name], line, []))
    return calls


STARTUP_FUNCTION = re.compile(r"\((?:_dl_|__libc_setup_tls|__tls_init_tp|__libc_start_main|"
                              r"__libc_init_secure|_start\+)")


def startup_call(call: Call) -> bool:
    """A call of the dynamic loader, or of the C library's own start-up in a static
    program, told by the innermost frame of its stack."""
    if call.name == "execve" and call.occurrence == 1:
        return True
    innermost = call.frames[0] if call.frames else ""
    return "ld-linux" in innermost or STARTUP_FUNCTION.search(innermost) is not None


# In a static program the C library's start-up ends by setting up its heap and making the
# relocated data read-only; those calls come from plain wrappers with no start-up frame.
STARTUP_TAIL = {"getrandom", "brk", "mmap", "mprotect"}


def loader_boundary(calls: list[Call]) -> int:
    """Index of the first call after the start-up."""
    if not any(call.frames for call in calls):
        raise SystemExit("fault sweep: strace -k gave no stacks; it is needed to tell the "
                         "start-up calls apart")
    boundary = 1 + max(index for index, call in enumerate(calls) if startup_call(call))
    tail = boundary
    while tail < len(calls) and calls[tail].name in STARTUP_TAIL:
        tail += 1
        if calls[tail - 1].name == "mprotect":
            boundary = tail
    return boundary


def mark_terminal_calls(calls: list[Call]) -> None:
    """Marks the calls on the terminal: on descriptors 0 to 2 (the pane) and /dev/tty."""
    terminal = {0, 1, 2}
    for call in calls:
        first = re.match(r"[a-z_0-9]+\((?:\[\{fd=)?(\d+)(?=[,)}])", call.text)
        descriptor = int(first.group(1)) if first else None
        result = re.search(r"= (-?\d+)", call.text)
        if call.name == "openat" and '"/dev/tty"' in call.text:
            call.terminal = True
            if result and int(result.group(1)) >= 0:
                terminal.add(int(result.group(1)))
        elif descriptor in terminal:
            call.terminal = True
            if call.name == "close":
                terminal.discard(descriptor)


def process_end(log: str) -> tuple[int | None, str | None]:
    """(exit status, killing signal) of the traced process, from its last line."""
    for line in reversed(log.splitlines()):
        match = END_LINE.match(line)
        if match:
            return (int(match.group(1)) if match.group(1) else None, match.group(2))
    return None, None


def interpreter_ends(log: str) -> list[tuple[str, str]]:
    """The interpreters that talmerix saw ended by a signal, from its traced wait4 calls."""
    return [("talmerix-cmd", killer) for killer in
            re.findall(r"^(?:\d+ +)?wait4\(.*WTERMSIG\(s\) == (SIG[A-Z0-9]+)", log, re.M)]


def injected(log: str, fault: str) -> bool:
    if fault == "SIGKILL":
        return "+++ killed by SIGKILL" in log
    if fault in SIGNALS:
        return re.search(rf"--- {fault} \{{[^}}]*si_code=SI_KERNEL", log) is not None
    return "(INJECTED)" in log


@dataclasses.dataclass(frozen=True)
class Case:
    where: str        # "pipe": no terminal; "tty": a tmux pane
    scenario: str
    target: str       # talmerix, copy, delete; start: every interpreter start; group: kill
    syscall: str
    fault: str        # an errno name, retval=0 or a signal name
    occurrence: int   # when=N, or the delay in microseconds for a kill of the group

    @property
    def ident(self) -> str:
        return "/".join([self.where, self.scenario, self.target, self.syscall, self.fault,
                         str(self.occurrence)])

    @staticmethod
    def parse(ident: str) -> "Case":
        where, scenario, target, syscall, fault, occurrence = ident.split("/")
        return Case(where, scenario, target, syscall, fault, int(occurrence))

    @property
    def command(self) -> str | None:
        """The staging command whose interpreter runs traced, if any."""
        if self.target == "orphan":
            return "COPY"
        return COMMAND_OF_TARGET.get(self.target)

    @property
    def process(self) -> str:
        return "talmerix-cmd " + self.target if self.target in COMMAND_OF_TARGET else self.target

    @property
    def sent_signal(self) -> str | None:
        return self.fault if self.fault in INTERPRETER_SIGNALS else None

    def strace_options(self) -> list[str]:
        if self.target in SLOWED_TARGETS:
            # Every call of every process slowed down (strace delays traced calls only), so
            # that a random moment falls inside the run, the staging commands included.
            return ["-f", "-e", "trace=all", "-e", f"inject=all:delay_enter={SLOWDOWN_US}"]
        if self.target == "orphan":
            return ["-e", "trace=all", "-e", f"inject=all:delay_enter={ORPHAN_SLOWDOWN_US}"]
        if self.fault == NO_FAULT:
            return ["-e", "trace=none"]
        if self.fault == FALLBACK_UNLINK:
            # occurrence is that of the openat that asks for the unnamed file.
            return ["-e", "trace=openat,copy_file_range,unlink,wait4",
                    "-e", f"inject=openat:error=EOPNOTSUPP:when={self.occurrence}",
                    "-e", "inject=copy_file_range:error=ENOSPC:when=1",
                    "-e", "inject=unlink:error=EIO"]
        if self.fault in INTERPRETER_SIGNALS:
            action = f"signal={self.fault}"
        elif self.fault.startswith("retval="):
            action = self.fault
        else:
            action = f"error={self.fault}"
        # wait4 is traced as well, to see how each interpreter ended.
        traced = self.syscall if self.syscall == "wait4" else f"{self.syscall},wait4"
        return ["-e", f"trace={traced}",
                "-e", f"inject={self.syscall}:{action}:when={self.occurrence}"]


@dataclasses.dataclass
class Outcome:
    status: int | None = None        # exit status of talmerix
    signal: str | None = None        # the signal that ended talmerix
    others: list = dataclasses.field(default_factory=list)  # (process, signal) of others
    files: dict = dataclasses.field(default_factory=dict)
    log: str = ""
    hung: bool = False
    terminal_before: tuple = ()
    terminal_after: tuple = ()
    duration: float = 0.0            # from the start of the run to the end of talmerix
    next_status: int | None = None   # of one more run after a fault in an interpreter
    next_files: dict = dataclasses.field(default_factory=dict)
    second_status: int | None = None  # of the second run started meanwhile
    second_error: str = ""
    victim_changed: bool = False     # the file the planted links named was written
    victim_shown: bool = False       # a file of the work folder holds the victim's bytes


class Programs:
    def __init__(self, build: Path):
        self.talmerix = (build / "src" / "talmerix").resolve()
        self.interpreter = (build / "src" / "talmerix-cmd").resolve()
        self.strace = shutil.which("strace")
        # Without address randomisation the break is the same in every run, so a failing
        # brk can return it.
        self.fixed_layout = [shutil.which("setarch") or "setarch", "-R"]
        self.tmux = shutil.which("tmux")
        for program in (self.talmerix, self.interpreter):
            if not program.exists():
                raise SystemExit(f"fault sweep: {program} not built")
        if not self.strace:
            raise SystemExit("fault sweep: strace is not installed")
        probe = subprocess.run([self.strace, "-o", "/dev/null", "true"], capture_output=True,
                               text=True)
        if probe.returncode:
            raise SystemExit(f"fault sweep: strace cannot trace here: {probe.stderr.strip()}")

    def environment(self) -> dict:
        environment = dict(os.environ)
        environment.pop("COMSPEC", None)
        return environment


def signal_name(number: int) -> str:
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


class PipeRunner:
    """Runs a case with standard input from /dev/null and the output to a file."""

    def __init__(self, programs: Programs):
        self.programs = programs

    def command(self, case: Case, log: Path, stack: bool) -> tuple[list[str], dict]:
        programs = self.programs
        environment = programs.environment()
        options = ["-k"] if stack else case.strace_options()
        talmerix = [*programs.fixed_layout, str(programs.talmerix)]
        if case.target == "talmerix":
            return [*programs.fixed_layout, programs.strace, "-o", str(log), *options,
                    str(programs.talmerix)], environment
        if case.target == "start":
            return [*programs.fixed_layout, programs.strace, "-f", "-o", str(log), *options,
                    str(programs.talmerix)], environment
        if case.target in SLOWED_TARGETS:
            return [*programs.fixed_layout, programs.strace, "-o", str(log), *options,
                    str(programs.talmerix)], environment
        if case.target == "nodelist-link":
            return talmerix, environment
        environment.update(COMSPEC=str(WRAPPER), FAULT_COMMAND=case.command,
                           FAULT_TRACE=str(log), FAULT_STRACE=" ".join(options),
                           FAULT_INTERPRETER=str(programs.interpreter))
        return talmerix, environment

    def run(self, case: Case, folder: Path, stack: bool = False) -> Outcome:
        work = folder / "work"
        work.mkdir()
        SCENARIOS[case.scenario](work)
        if case.target == "nodelist-link":
            victim = plant_nodelist_link(folder, work, NODELIST_LINK_SHAPES[case.occurrence])
        log = folder / "trace"
        command, environment = self.command(case, log, stack)
        outcome = Outcome()
        started = time.monotonic()
        with open(folder / "output", "wb") as output:
            process = subprocess.Popen(command, cwd=work, env=environment,
                                       stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT, start_new_session=True)
            if case.target == "group" and case.fault in SIGNALS:
                time.sleep(case.occurrence / 1e6)
                kill_group(process.pid, signal.Signals[case.fault])
            if case.target == "orphan":
                time.sleep(case.occurrence / 1e6)
                os.kill(process.pid, signal.SIGKILL)
            if case.target in ("second", "orphan"):
                if case.target == "second":
                    time.sleep(case.occurrence / 1e6)
                second = subprocess.run([str(self.programs.talmerix)], cwd=work,
                                        env=self.programs.environment(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, timeout=CASE_TIMEOUT)
                outcome.second_status = second.returncode
                outcome.second_error = second.stderr.decode(errors="replace")
            planting = StagingPlanting(folder, work, case.target == "fifo") \
                if case.target in ("planted", "fifo") else None
            try:
                process.wait(timeout=CASE_TIMEOUT)
            except subprocess.TimeoutExpired:
                outcome.hung = True
                kill_group(process.pid, signal.SIGKILL)
                process.wait()
            if planting:
                outcome.victim_changed = planting.stop()
            if case.target == "orphan" and not wait_for_group_end(process.pid):
                outcome.hung = True
        outcome.duration = time.monotonic() - started
        kill_group(process.pid, signal.SIGKILL)
        if process.returncode < 0:
            outcome.signal = signal_name(-process.returncode)
        else:
            outcome.status = process.returncode
        outcome.log = log.read_text(errors="replace") if log.exists() else ""
        if case.command:
            _, killer = process_end(outcome.log)
            if killer:
                outcome.others.append((case.process, killer))
        else:
            outcome.others += interpreter_ends(outcome.log)
        outcome.files = snapshot(work)
        if planting and outcome.files.get(STAGING, ("",))[0] in ("link", "fifo"):
            # The loop's last link or FIFO, planted after the run had ended.
            del outcome.files[STAGING]
        if case.target == "nodelist-link":
            outcome.victim_changed = victim.read_bytes() != VICTIM_NODELIST
            outcome.victim_shown = any(VICTIM_MARK in entry[1] for entry in
                                       outcome.files.values() if entry[0] == "file")
        if (case.target == "orphan" or case.target in COMMAND_OF_TARGET) and \
                case.scenario != "blocked":
            following = subprocess.run([str(self.programs.talmerix)], cwd=work,
                                       env=self.programs.environment(),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, timeout=CASE_TIMEOUT)
            outcome.next_status = following.returncode
            outcome.next_files = snapshot(work)
        return outcome


def group_alive(group: int) -> bool:
    """Whether a process of the group still runs; a zombie that nobody reaps does not."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            return True
    return False


def wait_for_group_end(group: int) -> bool:
    """Waits until no process of the group runs; False when one stays too long."""
    deadline = time.monotonic() + CASE_TIMEOUT
    while group_alive(group):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.005)
    return True


class StagingPlanting:
    """Keeps making NODELIST.TMP a link to a file beside the work folder, of the nodelist's
    size, or a FIFO, until stopped; stop() tells whether that file was written meanwhile."""

    def __init__(self, folder: Path, work: Path, fifo: bool):
        self.victim = folder / VICTIM_NAME
        self.content = b"v" * (work / NODELIST).stat().st_size
        self.victim.write_bytes(self.content)
        self.planted = folder / PLANTED_NAME
        self.staging = work / STAGING
        self.fifo = fifo
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.plant)
        self.thread.start()

    def plant(self) -> None:
        while not self.stopping.is_set():
            try:
                if self.fifo:
                    os.mkfifo(self.planted)
                else:
                    os.symlink(self.victim, self.planted)
                os.replace(self.planted, self.staging)
            except OSError:
                pass

    def stop(self) -> bool:
        self.stopping.set()
        self.thread.join()
        return self.victim.read_bytes() != self.content


def plant_nodelist_link(folder: Path, work: Path, shape: str) -> Path:
    """Makes NODELIST.BBS lead to a private file beside the work folder through another
    account's link: the nodelist itself, or a folder on the way of the run's own link.
    Returns that file."""
    private = folder / "private"
    private.mkdir(mode=0o700)
    victim = private / NODELIST
    victim.write_bytes(VICTIM_NODELIST)
    victim.chmod(0o600)
    (work / NODELIST).unlink()
    if shape == "itself":
        os.symlink(victim, work / NODELIST)
        os.lchown(work / NODELIST, OTHER_ACCOUNT, OTHER_ACCOUNT)
    else:
        os.symlink(private, work / "pub")
        os.lchown(work / "pub", OTHER_ACCOUNT, OTHER_ACCOUNT)
        os.symlink("pub/" + NODELIST, work / NODELIST)
    return victim


def kill_group(group: int, number: int) -> None:
    try:
        os.killpg(group, number)
    except (ProcessLookupError, PermissionError):
        pass


class TmuxRunner:
    """Runs a case in a pane of a private tmux server, talmerix under strace, and answers
    the key prompt with a key."""

    def __init__(self, programs: Programs):
        self.programs = programs
        self.server = f"talmerix-faults-{os.getpid()}"
        self.counter = 0
        self.lock = threading.Lock()
        self.socket = ""

    def tmux(self, *arguments: str) -> str:
        return self.tmux_run(*arguments).stdout

    def tmux_run(self, *arguments: str) -> subprocess.CompletedProcess:
        return subprocess.run([self.programs.tmux, "-L", self.server, "-f", "/dev/null",
                               *arguments], capture_output=True, text=True)

    def start_server(self) -> None:
        # One session holds the server up, so the cases' sessions never race to start it.
        if self.tmux_run("new-session", "-d", "-s", "keeper", "sleep 100000").returncode:
            raise SystemExit("fault sweep: tmux cannot start a server")
        self.socket = self.tmux("display", "-p", "-t", "keeper", "#{socket_path}").strip()

    def close(self) -> None:
        self.tmux("kill-server")
        # tmux leaves its socket behind.
        if self.socket:
            Path(self.socket).unlink(missing_ok=True)

    def terminal_state(self, session: str) -> tuple:
        return (self.tmux("display", "-p", "-t", session,
                          "cursor #{cursor_flag}, region #{scroll_region_upper} to "
                          "#{scroll_region_lower}").strip(),)

    def send_signal(self, case: Case, folder: Path, session: str) -> None:
        """After the case's delay: Ctrl-C or Ctrl-\\ typed, any other signal sent to the run's
        process group."""
        pid_file = folder / "pid"
        while not pid_file.exists() or not pid_file.read_text().strip():
            time.sleep(0.001)
        time.sleep(case.occurrence / 1e6)
        keys = {"SIGINT": "C-c", "SIGQUIT": "C-\\"}
        if case.fault in keys:
            self.tmux("send-keys", "-t", session, keys[case.fault])
        else:
            kill_group(int(pid_file.read_text()), signal.Signals[case.fault])

    def run(self, case: Case, folder: Path, stack: bool = False) -> Outcome:
        work = folder / "work"
        work.mkdir()
        SCENARIOS[case.scenario](work)
        options = ["-k"] if stack else case.strace_options()
        run = " ".join(shlex.quote(word) for word in
                       [*self.programs.fixed_layout, self.programs.strace, "-o",
                        str(folder / "trace"), *options, str(self.programs.talmerix)])
        if case.target == "group":
            # Job control puts the run in a process group of its own in the foreground, as a
            # shell at the prompt does, so the keys' signals reach it and its interpreter;
            # strace itself keeps them blocked.
            run = f"set -m\nsh -c 'echo $$ > ../pid; exec \"$@\"' sh {run}\nset +m\n"
        else:
            run += "\n"
        script = folder / "run.sh"
        script.write_text(
            "unset COMSPEC\n"
            f"cd {shlex.quote(str(work))}\n"
            "while [ ! -e ../go ]; do sleep 0.01; done\n"
            "stty -a > ../stty.before\n"
            # The shell catches the keys' signals while the run goes on, which leaves them at
            # their default in the run, and ignores them after it, so that a key which comes
            # too late ends neither the shell nor what it does next.
            "trap 'echo late >> ../late' INT QUIT\n"
            f"{run}"
            "trap '' INT QUIT\n"
            "stty -a > ../stty.after\n"
            ": > ../done\n"
            "exec sleep 600\n")
        with self.lock:
            self.counter += 1
            session = f"case{self.counter}"
        started = self.tmux_run("new-session", "-d", "-s", session, "-x", str(TMUX_COLUMNS),
                                "-y", str(TMUX_ROWS), f"sh {shlex.quote(str(script))}")
        if started.returncode:
            raise RuntimeError(f"tmux new-session: {started.stderr.strip()}")
        outcome = Outcome()
        try:
            outcome.terminal_before = self.terminal_state(session)
            (folder / "go").touch()
            started = time.monotonic()
            if case.target == "group" and case.fault in SIGNALS:
                self.send_signal(case, folder, session)
            deadline = time.monotonic() + CASE_TIMEOUT
            next_key = 0.0
            silent_wait = time.monotonic() + PROMPT_UNSEEN
            while not (folder / "done").exists():
                now = time.monotonic()
                if now > deadline:
                    outcome.hung = True
                    break
                # Keys typed before the prompt's pause ends are discarded: send until it ends.
                # A prompt that could not be shown still waits for its key.
                if now >= next_key and (now > silent_wait or KEY_PROMPT in self.tmux(
                        "capture-pane", "-p", "-t", session)):
                    self.tmux("send-keys", "-t", session, "x")
                    next_key = now + 0.5
                time.sleep(0.02)
            outcome.duration = time.monotonic() - started
            outcome.terminal_after = self.terminal_state(session)
        finally:
            self.tmux("kill-session", "-t", session)
        outcome.log = (folder / "trace").read_text(errors="replace") \
            if (folder / "trace").exists() else ""
        outcome.status, outcome.signal = process_end(outcome.log)
        outcome.others += interpreter_ends(outcome.log)
        for name in ("before", "after"):
            path = folder / f"stty.{name}"
            state = path.read_text() if path.exists() else "(none)"
            if name == "before":
                outcome.terminal_before += (state,)
            else:
                outcome.terminal_after += (state,)
        outcome.files = snapshot(work)
        return outcome


@dataclasses.dataclass
class Reference:
    good_listings: dict  # scenario -> the listing a run must leave to end with status 0
    clean: dict          # (where, scenario) -> Outcome of the run without a fault


def check(case: Case, outcome: Outcome, reference: Reference) -> list[str]:
    problems = []
    clean = reference.clean[(case.where, case.scenario)]
    if outcome.hung:
        problems.append(f"no end within {CASE_TIMEOUT:.0f} s")
    ends = [("talmerix", outcome.signal)] + outcome.others
    for process, killer in ends:
        if killer and killer != case.sent_signal:
            problems.append(f"{process} ended by {killer}")
    if outcome.status == 0:
        listing = outcome.files.get(LISTING)
        if listing != ("file", reference.good_listings[case.scenario]):
            problems.append("exit 0 with a listing that differs from the good one"
                            if listing else "exit 0 without a listing")
        if STAGING in outcome.files:
            problems.append(f"exit 0 with {STAGING} left")
        strays = sorted(set(outcome.files) - set(clean.files) - {STAGING})
        if strays:
            problems.append("exit 0 with files left: " + ", ".join(strays))
    if case.target == "nodelist-link":
        if outcome.status != 53:
            problems.append(f"another account's nodelist link ended with "
                            f"{describe_end(outcome)}, not 53")
        if outcome.victim_shown:
            problems.append("a file of the folder holds the private file's bytes")
    elif outcome.files.get(NODELIST) != ("file", NODELIST_OF[case.scenario]()):
        problems.append(f"{NODELIST} changed")
    if case.target == "fifo" and outcome.status not in (0, 53, 75):
        problems.append(f"a FIFO as the staging file ended with {describe_end(outcome)}")
    if case.fault == "EINTR" and case.syscall in INTERRUPTIBLE_CALLS:
        if (outcome.status, outcome.signal) != (clean.status, clean.signal):
            problems.append(f"EINTR changed the end: {describe_end(outcome)} instead of "
                            f"{describe_end(clean)}")
        difference = describe_difference(clean.files, outcome.files)
        if difference:
            problems.append("EINTR changed the files: " + difference)
    if outcome.next_status is not None:
        if outcome.next_status != 0:
            problems.append(f"the next run ended with {outcome.next_status}")
        elif outcome.next_files != clean.files:
            problems.append("the next run left " +
                            describe_difference(clean.files, outcome.next_files))
    if case.target == "second":
        # Whichever run takes the folder's lock first converts: a traced first run may still be
        # starting when the second one comes, and then it is the one that finds the lock held.
        first_came_second = outcome.status == 70 and outcome.second_status == clean.status
        if outcome.second_status not in (clean.status, 70):
            problems.append(f"the second run ended with {outcome.second_status}")
        if outcome.second_status == 70 and not BUSY_LINE.fullmatch(outcome.second_error):
            problems.append(f"the second run said {outcome.second_error!r}")
        if outcome.status != clean.status and not first_came_second:
            problems.append(f"the first run ended with {describe_end(outcome)} instead of "
                            f"{describe_end(clean)}")
    if case.target == "orphan":
        # The lock holds while the killed run's interpreter works, so a second run that is
        # not refused finds nothing of the killed run coming after it.
        if outcome.second_status not in (clean.status, 70):
            problems.append(f"the second run ended with {outcome.second_status}")
        if outcome.second_status == 70 and not BUSY_LINE.fullmatch(outcome.second_error):
            problems.append(f"the second run said {outcome.second_error!r}")
        difference = describe_difference(clean.files, outcome.files)
        if outcome.second_status != 70 and difference:
            problems.append("after the second run the killed run's work went on: " +
                            difference)
    if outcome.victim_changed:
        problems.append("the file a planted link named was written")
    if case.where == "tty":
        (cursor_before, stty_before), (cursor_after, stty_after) = (
            outcome.terminal_before, outcome.terminal_after)
        if cursor_before != cursor_after:
            problems.append(f"terminal not given back: {cursor_before} before, "
                            f"{cursor_after} after")
        if stty_before != stty_after:
            problems.append("terminal not given back: stty -a " +
                            stty_difference(stty_before, stty_after))
    return problems


def describe_end(outcome: Outcome) -> str:
    return f"killed by {outcome.signal}" if outcome.signal else f"exit {outcome.status}"


def stty_difference(before: str, after: str) -> str:
    if "(none)" in (before, after):
        return "not read " + ("before" if before == "(none)" else "after") + " the run"
    old, new = set(before.replace(";", " ").split()), set(after.replace(";", " ").split())
    return f"lost {' '.join(sorted(old - new))}; gained {' '.join(sorted(new - old))}"


def spread(values: list, limit: int, rng: random.Random) -> list:
    """All values when there are few; otherwise the first and last few and a random rest."""
    if len(values) <= limit:
        return values
    edge = max(1, limit // 4)
    middle = values[edge:-edge]
    chosen = set(map(id, values[:edge] + rng.sample(middle, limit - 2 * edge) + values[-edge:]))
    return [value for value in values if id(value) in chosen]


def note_breaks(calls: list[Call]) -> None:
    """Notes before each brk call the break in force, which a failing brk returns."""
    current = None
    for call in calls:
        if call.name == "brk":
            call.break_before = current
            result = re.search(r"= (0x[0-9a-f]+)", call.text)
            current = result.group(1) if result else current


def faults_for(call: Call) -> list[str]:
    if call.name in UNFAILING_CALLS:
        return []
    if call.name == "brk":
        # brk fails by leaving the break where it is; it never returns an error number.
        asks_growth = "brk(NULL)" not in call.text and call.break_before
        return [f"retval={call.break_before}"] if asks_growth else []
    if call.name == "futex" and "FUTEX_WAKE" in call.text:
        return []  # waking waiters cannot fail
    return ERROR_FAULTS + ([SHORT_WRITE] if call.name in WRITE_CALLS else [])


def fault_cases(where, scenario, target, calls, limit, signal_moments, rng) -> list[Case]:
    cases = []
    by_name: dict[str, list[Call]] = {}
    for call in calls:
        if faults_for(call):
            by_name.setdefault(call.name, []).append(call)
    for name, chosen in sorted(by_name.items()):
        for call in spread(chosen, limit, rng):
            for fault in faults_for(call):
                cases.append(Case(where, scenario, target, name, fault, call.occurrence))
    moments = [(call.name, call.occurrence) for call in calls
               if call.name not in UNFAILING_CALLS]
    signals = INTERPRETER_SIGNALS if target in COMMAND_OF_TARGET else SIGNALS
    for sent in signals:
        for name, occurrence in rng.sample(moments, min(signal_moments, len(moments))):
            cases.append(Case(where, scenario, target, name, sent, occurrence))
    if target == "copy":
        unnamed = [call.occurrence for call in calls
                   if call.name == "openat" and "O_TMPFILE" in call.text]
        if unnamed:
            cases.append(Case(where, scenario, target, "unlink", FALLBACK_UNLINK, unnamed[0]))
    return cases


def fault_kind(case: Case) -> str:
    if case.target == "group":
        return case.fault + " after a delay, to the group"
    if case.target == "second":
        return "second run after a delay"
    if case.target == "orphan":
        return "SIGKILL to talmerix alone"
    if case.target == "planted":
        return "links planted as the staging file"
    if case.target == "fifo":
        return "FIFOs renamed over the staging file"
    if case.target == "nodelist-link":
        return "another account's nodelist link"
    if case.syscall == "brk":
        return "ENOMEM (break kept)"
    return case.fault


class Sweep:
    def __init__(self, arguments):
        self.arguments = arguments
        self.programs = Programs(Path(arguments.build))
        self.root = Path(tempfile.mkdtemp(prefix="talmerix-faults-"))
        self.pipe = PipeRunner(self.programs)
        self.terminal = TmuxRunner(self.programs) if self.programs.tmux else None
        if self.terminal:
            self.terminal.start_server()
        self.case_number = 0
        self.lock = threading.Lock()

    def folder(self) -> Path:
        with self.lock:
            self.case_number += 1
            folder = self.root / f"case{self.case_number}"
        folder.mkdir()
        return folder

    def runner(self, where: str):
        if where == "tty":
            if not self.terminal:
                raise SystemExit("fault sweep: tmux is not installed")
            return self.terminal
        return self.pipe

    def run_case(self, case: Case, stack: bool = False) -> tuple[Outcome, Path]:
        folder = self.folder()
        return self.runner(case.where).run(case, folder, stack), folder

    def discover(self, where: str, scenario: str, target: str) -> list[Call]:
        outcome, _ = self.run_case(Case(where, scenario, target, "-", "-", 0), stack=True)
        calls = parse_calls(outcome.log)
        if not calls:
            return []
        note_breaks(calls)
        calls = calls[loader_boundary(calls):]
        if where == "tty":
            mark_terminal_calls(calls)
        return calls

    def reference(self, wheres: set[str]) -> Reference:
        clean = {}
        for where in sorted(wheres):
            for scenario in SCENARIOS:
                outcome, _ = self.run_case(Case(where, scenario, "talmerix", "-",
                                                NO_FAULT, 0))
                clean[(where, scenario)] = outcome
        where = "pipe" if "pipe" in wheres else "tty"
        good = {}
        for scenario, source in GOOD_LISTING_FROM.items():
            outcome = clean.get((where, source))
            if not outcome or outcome.status != 0 or outcome.files.get(LISTING, ("",))[0] != \
                    "file":
                raise SystemExit(f"fault sweep: the {source} run without a fault failed: "
                                 + (describe_end(outcome) if outcome else "not run"))
            good[scenario] = outcome.files[LISTING][1]
        return Reference(good, clean)

    def choose(self) -> list[Case]:
        arguments = self.arguments
        cases = []
        for scenario in SCENARIOS:
            for target in PIPE_TARGETS:
                calls = self.discover("pipe", scenario, target)
                rng = random.Random(f"{arguments.seed}/pipe/{scenario}/{target}")
                cases += fault_cases("pipe", scenario, target, calls, arguments.occurrences,
                                     arguments.signal_moments, rng)
            for fault in ERROR_FAULTS:
                cases.append(Case("pipe", scenario, "start", "execve", fault, 1))
            rng = random.Random(f"{arguments.seed}/group/{scenario}")
            clean_time = self.clean_duration("pipe", scenario)
            for sent in SIGNALS:
                for _ in range(arguments.kills):
                    delay = int(rng.uniform(0, clean_time) * 1e6)
                    cases.append(Case("pipe", scenario, "group", "kill", sent, delay))
            for _ in range(arguments.second_runs):
                delay = int(rng.uniform(0, clean_time) * 1e6)
                cases.append(Case("pipe", scenario, "second", "start", "second", delay))
            for _ in range(arguments.orphan_kills):
                delay = int(rng.uniform(0, ORPHAN_WINDOW) * 1e6)
                cases.append(Case("pipe", scenario, "orphan", "kill", "SIGKILL", delay))
            for run in range(arguments.planted_runs):
                cases.append(Case("pipe", scenario, "planted", "symlink", "link", run))
                cases.append(Case("pipe", scenario, "fifo", "mknod", "fifo", run))
            # Only root can give a link to another account.
            if os.geteuid() == 0:
                for shape in range(len(NODELIST_LINK_SHAPES)):
                    cases.append(Case("pipe", scenario, "nodelist-link", "symlink", "link",
                                      shape))
        if self.terminal:
            for scenario in ("fresh", "blocked"):
                calls = [call for call in self.discover("tty", scenario, "talmerix")
                         if call.terminal]
                rng = random.Random(f"{arguments.seed}/tty/{scenario}")
                cases += fault_cases("tty", scenario, "talmerix", calls,
                                     arguments.terminal_occurrences,
                                     arguments.terminal_signal_moments, rng)
                clean_time = self.clean_duration("tty", scenario)
                for sent in SIGNALS:
                    for _ in range(arguments.terminal_kills):
                        delay = int(rng.uniform(0, clean_time) * 1e6)
                        cases.append(Case("tty", scenario, "group", "kill", sent, delay))
        return cases

    def clean_duration(self, where: str, scenario: str) -> float:
        """How long the slowed run takes, from its start to the end of talmerix."""
        outcome, folder = self.run_case(Case(where, scenario, "group", "kill", NO_FAULT, 0))
        return outcome.duration

    def run(self) -> int:
        started = time.monotonic()
        arguments = self.arguments
        only = [Case.parse(ident) for ident in arguments.only]
        wheres = {case.where for case in only} if only else {"pipe", "tty"}
        if not self.terminal:
            wheres.discard("tty")
        reference = self.reference(wheres)
        cases = only or self.choose()
        print(f"fault sweep: {len(cases)} cases, {arguments.jobs} at a time, "
              f"folders under {self.root}", flush=True)
        results = []
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            futures = {pool.submit(self.run_case, case): case for case in cases}
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                case = futures[future]
                outcome, folder = future.result()
                problems = check(case, outcome, reference)
                if case.target == "group":
                    clean = reference.clean[(case.where, case.scenario)]
                    reached = (outcome.status, outcome.signal) != (clean.status, clean.signal)
                elif case.target == "second":
                    reached = outcome.second_status == 70
                elif case.target == "orphan":
                    # The kill came while the interpreter worked, so the second run was refused.
                    reached = outcome.second_status == 70
                elif case.target in ("planted", "fifo", "nodelist-link"):
                    reached = True
                else:
                    reached = injected(outcome.log, case.fault)
                results.append((case, problems, reached, folder))
                if not problems and not arguments.keep:
                    shutil.rmtree(folder, ignore_errors=True)
                if done % 500 == 0:
                    print(f"  {done} of {len(cases)} done", flush=True)
        report(results, time.monotonic() - started, arguments)
        if not arguments.keep and not any(problems for _, problems, _, _ in results):
            shutil.rmtree(self.root, ignore_errors=True)
        return 1 if any(problems for _, problems, _, _ in results) else 0


def report(results, seconds: float, arguments) -> None:
    rows: dict[tuple, list[int]] = {}
    by_fault: dict[str, list[int]] = {}
    unreached = 0
    for case, problems, reached, _ in results:
        key = (case.where, case.process, case.syscall)
        row = rows.setdefault(key, [0, 0])
        row[0] += 1
        row[1] += bool(problems)
        kind = fault_kind(case)
        fault_row = by_fault.setdefault(kind, [0, 0])
        fault_row[0] += 1
        fault_row[1] += bool(problems)
        unreached += not reached
    print()
    print(f"{'where':<6}{'process':<22}{'system call':<18}{'cases':>7}{'failures':>10}")
    for (where, process, syscall), (tried, failed) in sorted(rows.items()):
        print(f"{where:<6}{process:<22}{syscall:<18}{tried:>7}{failed:>10}")
    print()
    print(f"{'fault':<36}{'cases':>7}{'failures':>10}")
    for kind, (tried, failed) in sorted(by_fault.items()):
        print(f"{kind:<36}{tried:>7}{failed:>10}")
    failures = [(case, problems, folder) for case, problems, _, folder in results if problems]
    print()
    late = sum(1 for case, _, reached, _ in results if not reached and case.target == "group")
    seconds_run = [reached for case, _, reached, _ in results if case.target == "second"]
    orphans = [reached for case, _, reached, _ in results if case.target == "orphan"]
    held = sum(1 for case, _, reached, _ in results
               if not reached and case.sent_signal and case.target not in ("group", "orphan"))
    missed = unreached - held - late - seconds_run.count(False) - orphans.count(False)
    print(f"{len(results)} cases, {len(failures)} failures, {seconds:.0f} s; "
          f"{missed} faults not reached (the call came fewer times), "
          f"{held} signals never delivered (blocked by the program, then discarded), "
          f"{late} delayed signals that changed nothing (the run had ended, or they were "
          f"handled); {sum(seconds_run)} of {len(seconds_run)} second runs found the first "
          f"at work; {sum(orphans)} of {len(orphans)} kills of talmerix alone came while its "
          f"interpreter copied")
    for case, _, reached, _ in results:
        if not reached and not case.sent_signal and case.target not in ("second", "orphan"):
            print(f"not reached: {case.ident}")
    script = os.path.relpath(__file__)
    for case, problems, folder in sorted(failures, key=lambda item: item[0].ident):
        print(f"FAIL {case.ident}: {'; '.join(problems)}")
        print(f"     again: {script} --build {arguments.build} --keep --only {case.ident}"
              f"   (kept: {folder})")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="build folder (default build)")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--seed", default="1", help="seed of the sampling and the delays")
    parser.add_argument("--occurrences", type=int, default=40,
                        help="occurrences tried of each call, at most (default 40)")
    parser.add_argument("--terminal-occurrences", type=int, default=10)
    parser.add_argument("--signal-moments", type=int, default=6,
                        help="calls at which each signal is sent, per process and folder")
    parser.add_argument("--terminal-signal-moments", type=int, default=4)
    parser.add_argument("--terminal-kills", type=int, default=2,
                        help="runs on the terminal given each signal after a random delay")
    parser.add_argument("--kills", type=int, default=6,
                        help="runs killed after a random delay, per signal and folder")
    parser.add_argument("--second-runs", type=int, default=8,
                        help="second runs started after a random delay, per folder")
    parser.add_argument("--orphan-kills", type=int, default=4,
                        help="runs whose talmerix alone is killed after a random delay, per "
                             "folder")
    parser.add_argument("--planted-runs", type=int, default=2,
                        help="runs with links, and runs with FIFOs, planted as the staging "
                             "file, per folder")
    parser.add_argument("--only", action="append", default=[], metavar="CASE",
                        help="run only this case (as a failure names it); repeatable")
    parser.add_argument("--keep", action="store_true", help="keep every case's folder")
    arguments = parser.parse_args()
    # A sweep stopped from outside still takes its tmux server down.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    sweep = Sweep(arguments)
    try:
        return sweep.run()
    finally:
        if sweep.terminal:
            sweep.terminal.close()


if __name__ == "__main__":
    sys.exit(main())
