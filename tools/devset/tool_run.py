"""Running an outside program: an argument list, a time limit, its output captured."""

import subprocess
from dataclasses import dataclass
from pathlib import Path


@dataclass
class ToolRun:
    ok: bool
    reason: str
    stdout: str
    stderr: str


def run_tool(args, timeout, cwd=None, env=None):
    """Run one outside program from an argument list with a time limit, output captured."""
    try:
        done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, timeout=timeout, check=False)
    except FileNotFoundError:
        return ToolRun(False, f"{args[0]} is not installed", "", "")
    except subprocess.TimeoutExpired:
        return ToolRun(False, f"{Path(args[0]).name} timed out after {timeout} s", "", "")
    stdout = done.stdout.decode("utf-8", "replace")
    stderr = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0:
        tail = stderr.strip().splitlines()[-1:] or stdout.strip().splitlines()[-1:] or [""]
        return ToolRun(False, f"{Path(args[0]).name} exited with {done.returncode}: {tail[0]}", stdout, stderr)
    return ToolRun(True, "", stdout, stderr)
