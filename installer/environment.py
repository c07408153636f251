"""Puts the package's folder on the system PATH, so that `TessivarCommand`
runs by name in any new terminal: one row of Windows Installer's own
Environment table, which wixl 0.101 cannot write, and the two standard
actions that apply it. Windows Installer then adds the folder at install,
removes exactly that part at uninstall, and an upgrade (the old version is
removed before the new one is installed) leaves one entry.

    environment.py <file.msi>

The row: "=-*PATH" is the system variable (*), set at install (=) and
removed with the component (-); "[~];[INSTALLDIR]" appends the folder to
what PATH holds. It belongs to the program's component.
"""
import subprocess
import sys

ROW = ("PATH", "=-*PATH", "[~];[INSTALLDIR]", "TessivarCommand.exe")
# Their standard places in InstallExecuteSequence.
ACTIONS = (("RemoveEnvironmentStrings", 3300), ("WriteEnvironmentStrings", 5200))


def main(package):
    queries = [
        "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, "
        "`Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)",
        "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('%s', '%s', '%s', '%s')"
        % ROW,
    ] + ["INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('%s', %d)" % action
         for action in ACTIONS]
    for query in queries:
        subprocess.run(["msibuild", package, "-q", query], check=True)
    print(f"environment: {ROW[1]} {ROW[2]} (component {ROW[3]})")


if __name__ == "__main__":
    main(*sys.argv[1:])
