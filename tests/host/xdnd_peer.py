#!/usr/bin/env python3
"""A GTK window that stands in for a file manager and a DAW in the Standalone's drag check.

Usage: xdnd_peer.py OFFER LOG X Y

Placed at (X, Y), 300 x 200 pixels. Its left half is a drag source that offers, as a file URI,
the file whose path the text file OFFER holds when the drag starts (so a caller can change it); its right half accepts file drops and appends each dropped file's path to LOG, one
line per file, decoded the way GLib (and so GTK programs such as Ardour) decode it. A URI that
GLib refuses is logged as "BAD URI <uri>". Prints "ready" once its window is mapped.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    offer_path, log_path, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

    window = Gtk.Window(title="xdnd-peer")
    window.set_default_size(300, 200)
    window.move(x, y)
    window.connect("destroy", Gtk.main_quit)
    row = Gtk.Box(homogeneous=True)
    window.add(row)

    source = Gtk.EventBox()
    source.add(Gtk.Label(label="source"))
    source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    source.drag_source_add_uri_targets()

    def offer(widget, context, data, info, time):
        with open(offer_path, encoding="utf-8") as f:
            data.set_uris([GLib.filename_to_uri(f.read().strip(), None)])

    source.connect("drag-data-get", offer)
    row.pack_start(source, True, True, 0)

    def received(widget, context, px, py, data, info, time):
        with open(log_path, "a", encoding="utf-8") as log:
            for uri in data.get_uris():
                try:
                    path = GLib.filename_from_uri(uri)[0]
                except GLib.Error:
                    path = "BAD URI " + uri
                log.write(path + "\n")

    target = Gtk.EventBox()
    target.add(Gtk.Label(label="target"))
    target.drag_dest_set(Gtk.DestDefaults.ALL, [], Gdk.DragAction.COPY)
    target.drag_dest_add_uri_targets()
    target.connect("drag-data-received", received)
    row.pack_start(target, True, True, 0)

    window.connect("map-event", lambda *a: print("ready", flush=True))
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
