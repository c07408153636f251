"""Gives a package's File table what Windows Installer's file versioning
rules need and wixl leaves out: each program's version and language, read
from the version record of the very file that is packed, and no MsiFileHash
row for it (hashes are for unversioned files only). Without a version,
Windows Installer takes a program for an unversioned file, and an upgrade
may keep the installed copy and then remove it with the old product.

An unversioned file in a component whose key path is a program becomes that
program's companion (its Version column names the program's file): it is
copied whenever the program is, so an upgrade, which always brings a higher
program version, always brings it too.

    versions.py <file.msi> <folder with the packed files>
"""
import subprocess
import sys
from pathlib import Path

import pefile


def version_record(path):
    """(version, language) of a PE file's version record, or None."""
    try:
        pe = pefile.PE(str(path), fast_load=True)
    except pefile.PEFormatError:
        return None
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return None
    fixed = pe.VS_FIXEDFILEINFO[0]
    version = "%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                               fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    # VarFileInfo's Translation: "0x0409 0x04b0", the language and code page.
    languages = [int(var.entry[b"Translation"].split()[0], 16)
                 for info in pe.FileInfo[0] for var in getattr(info, "Var", [])
                 if b"Translation" in var.entry]
    return version, str(languages[0]) if languages else "0"


def rows(package, table):
    text = subprocess.run(["msiinfo", "export", package, table], capture_output=True, text=True,
                          check=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]


def main(package, folder):
    queries = []
    files = rows(package, "File")
    versioned = set()
    for key, _, name, *_ in files:
        record = version_record(Path(folder) / name.split("|")[-1])
        if record is None:
            continue
        version, language = record
        versioned.add(key)
        queries.append(f"UPDATE `File` SET `Version` = '{version}', `Language` = '{language}' "
                       f"WHERE `File` = '{key}'")
        queries.append(f"DELETE FROM `MsiFileHash` WHERE `File_` = '{key}'")
        print(f"versions: {key} {version}, language {language}")
    key_paths = {row[0]: row[5] for row in rows(package, "Component")}
    for key, component, *_ in files:
        parent = key_paths.get(component)
        if key not in versioned and parent in versioned:
            queries.append(f"UPDATE `File` SET `Version` = '{parent}' WHERE `File` = '{key}'")
            queries.append(f"DELETE FROM `MsiFileHash` WHERE `File_` = '{key}'")
            print(f"versions: {key} a companion of {parent}")
    for query in queries:
        subprocess.run(["msibuild", package, "-q", query], check=True)


if __name__ == "__main__":
    main(*sys.argv[1:])
