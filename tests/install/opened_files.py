"""Which files under some folders a process opened, seen through inotify: the strace-free way to
tell from outside which copy of its files a program loaded.

    with OpenedFiles([folder, ...]) as opened:
        run the program
        paths = opened.paths()   # every file opened under the folders so far
"""
import ctypes
import ctypes.util
import os
import select
import struct

IN_OPEN = 0x20
IN_ISDIR = 0x40000000
IN_NONBLOCK = os.O_NONBLOCK
IN_CLOEXEC = os.O_CLOEXEC
EVENT_HEADER = struct.Struct("iIII")  # wd, mask, cookie, len

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


class OpenedFiles:
    def __init__(self, folders):
        self.fd = _libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.folders = {}
        self.opened = set()
        # Listed before the first watch, so that the listing itself is not seen.
        every = [folder for top in folders for folder, _, _ in os.walk(top)]
        for folder in every:
            wd = _libc.inotify_add_watch(self.fd, os.fsencode(folder), IN_OPEN)
            if wd < 0:
                raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)
            self.folders[wd] = folder

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.close(self.fd)

    def paths(self):
        """Every file (not folder) opened under the folders since the watch began."""
        while select.select([self.fd], [], [], 0)[0]:
            data = os.read(self.fd, 65536)
            at = 0
            while at < len(data):
                wd, mask, _, size = EVENT_HEADER.unpack_from(data, at)
                at += EVENT_HEADER.size
                name = data[at:at + size].rstrip(b"\0")
                at += size
                # Files only: a folder opened is a folder listed.
                if name and not mask & IN_ISDIR and wd in self.folders:
                    self.opened.add(os.path.join(self.folders[wd], os.fsdecode(name)))
        return set(self.opened)
