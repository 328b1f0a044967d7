"""Where the public test ROMs are, for the benchmark scripts: $CYC_TESTROMS,
or shared/testroms beside the source tree or one folder up ("" when absent)."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def testroms():
    if os.environ.get("CYC_TESTROMS"):
        return os.environ["CYC_TESTROMS"]
    for up in ("..", os.path.join("..", "..")):
        folder = os.path.join(ROOT, up, "shared", "testroms")
        if os.path.isdir(folder):
            return folder
    return ""
