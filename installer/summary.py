"""Makes an MSI's summary information repeatable: wixl writes a random
revision number (the package code) and the time of the build into it. Both
are set in place, same size, to the given package code and time.

    summary.py <file.msi> <package code> <seconds since 1970>
"""
import struct
import sys

import olefile

STREAM = "\x05SummaryInformation"
REVISION, CREATED, SAVED = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64


def main(path, package_code, epoch):
    revision = ("{%s}" % package_code.upper()).encode("ascii")
    filetime = (int(epoch) + 11644473600) * 10_000_000  # 100 ns since 1601
    with olefile.OleFileIO(path, write_mode=True) as ole:
        data = bytearray(ole.openstream(STREAM).read())
        (section,) = struct.unpack_from("<I", data, 44)
        _, count = struct.unpack_from("<II", data, section)
        done = set()
        for n in range(count):
            pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * n)
            at = section + offset
            (kind,) = struct.unpack_from("<I", data, at)
            if pid == REVISION and kind == VT_LPSTR:
                (size,) = struct.unpack_from("<I", data, at + 4)
                old = bytes(data[at + 8 : at + 8 + size]).rstrip(b"\0")
                if len(old) != len(revision):
                    sys.exit(f"summary.py: revision {old!r} is not a package code")
                data[at + 8 : at + 8 + len(revision)] = revision
                done.add(pid)
            elif pid in (CREATED, SAVED) and kind == VT_FILETIME:
                struct.pack_into("<Q", data, at + 4, filetime)
                done.add(pid)
        if done != {REVISION, CREATED, SAVED}:
            sys.exit(f"summary.py: {path} lacks summary properties {set((REVISION, CREATED, SAVED)) - done}")
        ole.write_stream(STREAM, bytes(data))


if __name__ == "__main__":
    main(*sys.argv[1:])
