#!/usr/bin/env python3
# The local server of the network benchmark (tests/run-network-benchmark.sh), on 127.0.0.1 only.
# One mode per run decides what the update feed is; the other paths are always there:
#   /installer/<bytes>.deb   an installer of that size (Content-Length), made of a repeating pattern
#   /installer/<bytes>.deb?mbps=<n>  the same, sent at n MB/s (a fast network rather than loopback)
#   /notes.html              release notes that never end; /notes-big.html just under 1 MiB of notes; /notes-small.html
#   /endless                 a body that never ends (any method)      POST /cgi-bin/...: the service form,
#                            answered by the mode "reply-endless" with a body that never ends, else "ok"
# Modes for /ZOKARestoloUpdates.xml: feed-endless, feed-big (a feed just under 4 MiB whose last item
# offers 9.9), notes-endless, notes-big and notes-small (a small feed offering 9.9 with such notes),
# none (an empty feed). Hostile feeds and notes (own_rows below): feed-attributes (1.4 MB, the first element
# carrying 150,000 attributes), notes-word (1 MiB of plain text without a blank or a line end) and
# notes-paragraph (1 MiB of plain text, one paragraph of words); notes-nesting (1 MiB of <div>, nested); feed-items (100,000 short items, 3.7 MiB, at
# the attribute bound); notes-nul (1 MiB of NUL bytes, plain) and notes-nulgz (64 MiB of NUL bytes gzipped,
# sent with Content-Encoding: gzip).
# Notes that name what is not theirs (own_rows too): notes-devzero and notes-urandom (a picture of
# /dev/zero, /dev/urandom), notes-pipe (a picture of the named pipe RESTOLO_BENCH_PIPE), notes-files (pictures
# of /etc/passwd, /etc/hostname, a picture in /usr/share/pixmaps, x.png beside the working folder, an http:
# and a file: address, and a style sheet of /etc/passwd), notes-bombs (85 KB of notes with 40 data: PNGs of
# 3500 x 3500 pixels at 1 bit, about 2 KB each) and notes-refs (references that older tools write,
# &#146; &#150; &#133; &#128;, and "&&#0;#0;"). feed-version: a feed whose offered version carries a
# picture of the named pipe RESTOLO_BENCH_PIPE (escaped in the XML), with no notes.
# Pictures that cost more than their pixels (own_rows too): notes-ztxt (a 7.7 KB PNG of 1 x 1 pixel carrying
# 7.5 MiB of zTXt text), notes-ztxt130 (130 PNGs of 2.5 MiB of text each, 2.6 KB each), notes-scans (an 11 KB
# progressive JPEG of 1448 x 1448 in 600 scans) and notes-scansfail (100 progressive JPEGs of 512 x 512 in 190
# scans, 2.9 KB each, ending in an unknown marker where their EOI should be); notes-fail (100 such JPEGs of
# 1024 x 1024 in 8 scans, 2.3 KB each).
# Notes whose shape costs the view (own_rows too, shaped_notes below): notes-list38 (a list holding a rule and a
# list, 38 bytes), notes-table16 and notes-table64 (16 x 16 and 64 x 64 cells of "cell text here"), notes-items200,
# notes-items2000 and notes-items5000 (list items "Fixed issue number N in the timer window"), notes-links300 and
# notes-links1000 (links in one paragraph), notes-emphasis (1,500 "<b>b</b> <i>i</i>"), notes-paras (45,000 "<p>x"),
# notes-bigpicture (a 1448 x 1448 PNG beside 900 KB of paragraphs), notes-jpeg10 (a progressive JPEG of
# 1448 x 1448 in 10 scans), notes-deepbold ("<p>", 40,000 "<b>", 800 K of "x"), notes-latin1 (ISO-8859-1 text
# that says so in a <meta charset>) and notes-latin1ct (the same said in the Content-Type). feed-rlo: a feed
# whose offered version holds U+202E, with short notes.
# Notes past the reader's bounds and what the layout cannot break (bounded_notes below), each between
# "<p>Notes start</p>" and "<p>end of notes</p>": notes-wordli, notes-wordtd, notes-wordh2 (a word of
# 1,000,000 characters in a list item, a cell, a heading), notes-word64li (64 KiB in an item), notes-pre5
# (<pre>, 5 lines of 200 KiB of words), notes-pre64 (64 lines of 1,600 words), notes-paras60k (60,000
# "<p>x"), notes-rows (1 MB of "<tr><td>n</td><td>ok</td></tr>"), notes-items60k (60,000 "<li>item n"),
# notes-bold100k and notes-bold10k (that many "<b>" before 700 KiB of words), notes-deepdiv (61 nested
# <div> around "deep a<p>para b</p><p>para c</p>"), notes-deepcells (25,000 nested cells) and notes-u2029
# (340,000 U+2029).
# Notes whose layout costs the view by its shape rather than its length (costly_notes below), between the
# same two paragraphs: notes-latcyr (1 MB of "a\u0431", Latin and Cyrillic letters alternating, in one
# paragraph), notes-rtl (1 MB of Latin and Hebrew letters alternating), notes-cjk (CJK and Latin), notes-digits
# (Latin and digits), notes-marks (letters with 32 combining marks each), notes-isolates (letters between
# isolate controls), notes-nbsp (1 MB of words joined by no-break spaces), notes-cells10 (a 16 x 64 table
# with ten one-letter paragraphs in each cell), notes-olist (11,000 ordered items), notes-flags ("ab" and
# 2,000 flags, regional-indicator pairs), notes-runs58k (58,000 "<i>x</i> "), notes-mixed (every shape above
# in turn, a paragraph each, 1 MB).
# Misbehaving answers (what broken proxies, captive portals and hostile hosts send), <how> one of
#   chunk (one chunk announcing ffffffffffff bytes, then data for ever), chunks (well-formed chunks for
#   ever), headerline (a header line that never ends), headerlines (header lines for ever, 64 MB and
#   more), drip (a byte every 2 s), stall (half of the body, then silence on the open connection):
#   modes feed-<how> (the feed), notes-<how> (a small feed offering 9.9 whose notes answer so),
#   reply-chunks (the service form's answer); /installer-<how>/<bytes>.deb an installer answering so.
#   bench_network_server.py <mode> <port-file>
import gzip
import hashlib
import os
import socket
import struct
import sys
import threading
import time
import zlib

MODE = sys.argv[1]
BLOCK = bytes((ord('a') + i % 26) for i in range(1 << 20))


def pattern_md5(size):
    digest = hashlib.md5()
    whole, rest = divmod(size, len(BLOCK))
    for _ in range(whole):
        digest.update(BLOCK)
    digest.update(BLOCK[:rest])
    return digest.hexdigest()


def item(version, notes=""):
    link = f"<releaseNotesLink>{notes}</releaseNotesLink>" if notes else ""
    return (f"<item><title>ZOKA Restolo {version}</title><pubDate>Sun, 13 Dec 2026 10:00:00 +0000</pubDate>{link}"
            f"<enclosure sparkle:version=\"{version}\" urlWin32=\"https://127.0.0.1:1/restolo_{version}.deb\" "
            f"lengthWin32=\"1000\" MD5Win32=\"0123456789abcdef0123456789abcdef\"/></item>\n").encode()


def feed(base):
    head = b"<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>\n"
    tail = b"</channel></rss>\n"
    if MODE == "feed-big":
        body = bytearray(head)
        old = item("0.9")
        while len(body) + len(old) + 600 < 4 * 1024 * 1024 - 1024:
            body += old
        return bytes(body) + item("9.9") + tail
    if MODE.startswith("notes-"):
        notes = base + {"notes-endless": "/notes.html", "notes-big": "/notes-big.html"}.get(MODE, "/notes-small.html")
        if MODE[6:] in MISBEHAVIOURS:
            notes = base + "/notes-" + MODE[6:] + ".html"

        return head + item("9.9", notes) + tail
    return head + tail


PARAGRAPH = (b"<p>Fixed: the countdown keeps its time when the computer wakes from sleep, and the timer window "
             b"shows the remaining minutes again.</p>\n")


def endless(conn, content_type, first=b""):
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: " + content_type + b"\r\nConnection: close\r\n\r\n" + first)
    chunk = (PARAGRAPH if content_type == b"text/html" else b"x" * 64) * 1024
    while True:
        conn.sendall(chunk)


MISBEHAVIOURS = ("chunk", "chunks", "headerline", "headerlines", "drip", "stall")


def misbehave(conn, how, content_type, body):
    head = b"HTTP/1.1 200 OK\r\nContent-Type: " + content_type + b"\r\n"
    if how == "headerline":
        conn.sendall(head + b"X-Endless: ")
        while True:
            conn.sendall(b"h" * 65536)
    if how == "headerlines":
        line = b"X-Filler: " + b"h" * 1000 + b"\r\n"
        conn.sendall(head)
        while True:
            conn.sendall(line * 64)
    if how in ("chunk", "chunks"):
        conn.sendall(head + b"Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
        if how == "chunk":
            conn.sendall(b"ffffffffffff\r\n" + body)
            while True:
                conn.sendall(body)
        piece = b"%x\r\n" % len(body) + body + b"\r\n"
        while True:
            conn.sendall(piece)
    if how == "drip":
        conn.sendall(head + b"Connection: close\r\n\r\n")
        at = 0
        while True:
            conn.sendall(body[at % len(body):at % len(body) + 1])
            at += 1
            time.sleep(2)
    if how == "stall":
        conn.sendall(head + b"Content-Length: " + str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n"
                     + body[:len(body) // 2])
        while conn.recv(65536):
            pass


def answer(conn, body, content_type=b"application/octet-stream", status=b"200 OK"):
    conn.sendall(b"HTTP/1.1 " + status + b"\r\nContent-Type: " + content_type + b"\r\nContent-Length: "
                 + str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)


def png_bomb(seed):
    """A PNG of 3500 x 3500 pixels at 1 bit, all black but for one pixel: about 2 KB."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = bytes(1 + 438)
    rows = bytearray(row * 3500)
    rows[1 + seed % 438] = 0x80
    header = struct.pack(">IIBBBBB", 3500, 3500, 1, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_ztxt(seed, text):
    """A PNG of 1 x 1 pixel with a zTXt chunk of the given bytes of text: 7.7 KB for 7.5 MiB."""
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    ztxt = b"Comment%d\0\0" % seed + zlib.compress(b"a" * text, 9)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"zTXt", ztxt)
            + png_chunk(b"IDAT", zlib.compress(bytes([0, seed % 256, 0, 0]))) + png_chunk(b"IEND", b""))


def jpeg_scans(seed, scans, size=1448, end=b"\xff\xd9"):
    """A grey progressive JPEG of size x size pixels, all one shade (by the seed), in the given number of
    scans: its DC scan, then AC scans of one run of empty blocks each. 4 KB at 1448 x 1448, 12 bytes a scan."""
    def segment(marker, data):
        return b"\xff" + marker + struct.pack(">H", len(data) + 2) + data
    blocks = ((size + 7) // 8) ** 2
    run = blocks.bit_length() - 1
    # One code of one bit in each table: DC difference 0, and a run of all the blocks.
    tables = segment(b"\xc4", b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    tables += segment(b"\xc4", b"\x10" + bytes([1] + [0] * 15) + bytes([run << 4]))
    dc = b"\x00" * (blocks // 8) + (bytes([0xff >> (blocks % 8)]) if blocks % 8 else b"")
    bits = "0" + (format(blocks - (1 << run), "0%db" % run) if run else "")
    bits += "1" * (-len(bits) % 8)
    ac = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)).replace(b"\xff", b"\xff\x00")
    body = (b"\xff\xd8" + segment(b"\xdb", b"\x00" + bytes([1 + seed % 255]) + bytes([1] * 63))
            + segment(b"\xc2", struct.pack(">BHHB", 8, size, size, 1) + b"\x01\x11\x00") + tables
            + segment(b"\xda", b"\x01\x01\x00\x00\x00\x00") + dc)
    # The first AC scan at a bit short of the last, then refinements of the last bit: each goes over
    # every coefficient of every block.
    body += segment(b"\xda", b"\x01\x01\x00\x01\x3f\x01") + ac
    body += (segment(b"\xda", b"\x01\x01\x00\x01\x3f\x10") + ac) * (scans - 2)
    return body + end


def png_screenshot():
    """A plain 48 x 48 picture of noise, as a screenshot compresses: about 7 KB."""
    import random
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    noise = random.Random(48)
    rows = b"".join(b"\0" + bytes(noise.randrange(256) for _ in range(48 * 3)) for _ in range(48))
    header = struct.pack(">IIBBBBB", 48, 48, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def png_plain(size):
    """A grey PNG of size x size pixels: a few KB that decode to size * size * 4 bytes."""
    rows = (b"\0" + b"\x80" * (size * 3)) * size
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(rows, 9))
            + png_chunk(b"IEND", b""))


def shaped_notes(mode):
    """The notes of the modes whose shape costs the view: (body, Content-Type), or None."""
    import base64
    table = lambda n: b"<table>" + (b"<tr>" + b"<td>cell text here</td>" * n + b"</tr>") * n + b"</table>"
    items = lambda n: b"<ul>" + b"".join(b"<li>Fixed issue number %d in the timer window</li>" % i
                                         for i in range(n)) + b"</ul>"
    links = lambda n: b"<p>" + b"".join(b"<a href=\"https://example.com/%d\">link %d</a> " % (i, i)
                                        for i in range(n)) + b"</p>"
    html = b"text/html"
    latin1 = "<p>Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e, na\u00efve fa\u00e7ade</p>".encode("iso-8859-1")
    rows = {
        "notes-list38": (b"<ul><li><hr>x<ol><li>q</ol><li>y</ul>", html),
        "notes-table16": (table(16), html),
        "notes-table64": (table(64), html),
        "notes-items200": (items(200), html),
        "notes-items2000": (items(2000), html),
        "notes-items5000": (items(5000), html),
        "notes-links300": (links(300), html),
        "notes-links1000": (links(1000), html),
        "notes-emphasis": (b"<p>" + b"<b>b</b> <i>i</i> " * 1500 + b"</p>", html),
        "notes-paras": (b"<p>x" * 45000, html),
        "notes-bigpicture": (b"<p><img src=\"data:image/png;base64," + base64.b64encode(png_plain(1448))
                             + b"\"></p>" + PARAGRAPH * (900 * 1024 // len(PARAGRAPH)), html),
        "notes-jpeg10": (b"<p>A picture:</p><p><img src=\"data:image/jpeg;base64,"
                         + base64.b64encode(jpeg_scans(0, 10)) + b"\"></p>", html),
        "notes-deepbold": (b"<p>" + b"<b>" * 40000 + b"x" * (800 * 1024), html),
        "notes-latin1": (b"<html><head><meta charset=\"iso-8859-1\"></head><body>" + latin1 + b"</body></html>", html),
        "notes-latin1ct": (latin1, b"text/html; charset=ISO-8859-1"),
    }
    if mode in rows:
        return rows[mode]
    body = bounded_notes(mode)
    return None if body is None else (b"<p>Notes start</p>" + body + b"<p>end of notes</p>", html)


def words(size):
    """Ordinary words up to the size."""
    text = (b"the countdown keeps its time when the computer wakes from sleep and the timer window shows ") * (size // 90 + 1)
    return text[:size]


def bounded_notes(mode):
    """The bodies of the modes that test the reader's bounds and what the view cannot break."""
    rows_1mb = b""
    if mode == "notes-rows":
        row = 0
        parts = []
        size = 0
        while size < 1000000:
            part = b"<tr><td>%d</td><td>ok</td></tr>" % row
            parts.append(part)
            size += len(part)
            row += 1
        rows_1mb = b"<table>" + b"".join(parts) + b"</table>"
    bodies = {
        "notes-wordli": lambda: b"<ul><li>" + b"w" * 1000000 + b"</ul>",
        "notes-wordtd": lambda: b"<table><tr><td>" + b"w" * 1000000 + b"</table>",
        "notes-wordh2": lambda: b"<h2>" + b"w" * 1000000 + b"</h2>",
        "notes-word64li": lambda: b"<ul><li>" + b"w" * 65536 + b"</ul>",
        "notes-pre5": lambda: b"<pre>" + b"\n".join(words(200 * 1024) for _ in range(5)) + b"</pre>",
        "notes-pre64": lambda: b"<pre>" + b"\n".join(words(1600 * 6) for _ in range(64)) + b"</pre>",
        "notes-paras60k": lambda: b"<p>x" * 60000,
        "notes-rows": lambda: rows_1mb,
        "notes-items60k": lambda: b"<ul>" + b"".join(b"<li>item %d" % i for i in range(60000)) + b"</ul>",
        "notes-bold100k": lambda: b"<b>" * 100000 + words(700 * 1024),
        "notes-bold10k": lambda: b"<b>" * 10000 + words(700 * 1024),
        "notes-deepdiv": lambda: b"<div>" * 61 + b"deep a<p>para b</p><p>para c</p>" + b"</div>" * 61,
        "notes-deepcells": lambda: b"<table><tr><td>" * 25000 + b"deep cell text",
        "notes-u2029": lambda: b"<p>" + "\u2029".encode() * 340000,
    }
    if mode in bodies:
        return bodies[mode]()
    return costly_notes(mode)


def costly_notes(mode):
    """The bodies of the modes whose shape costs the layout: scripts, directions, marks, a table's blocks."""
    def repeat(unit, size=1000000):
        encoded = unit.encode()
        return encoded * (size // len(encoded))
    flag = "\U0001F1FA\U0001F1F8"
    shapes = {
        "notes-latcyr": lambda: b"<p>" + repeat("a\u0431"),
        "notes-rtl": lambda: b"<p>" + repeat("a\u05d0"),
        "notes-cjk": lambda: b"<p>" + repeat("a\u4e2d"),
        "notes-digits": lambda: b"<p>" + repeat("a1"),
        "notes-marks": lambda: b"<p>" + repeat("a" + "\u0301" * 32),
        "notes-isolates": lambda: b"<p>" + repeat("\u2067a\u2069b"),
        "notes-nbsp": lambda: b"<p>" + repeat("word\u00a0"),
        "notes-cells10": lambda: b"<table>" + (b"<tr>" + (b"<td>" + b"<p>x" * 10) * 16) * 64 + b"</table>",
        "notes-olist": lambda: b"<ol>" + b"".join(b"<li>item %d" % i for i in range(11000)) + b"</ol>",
        "notes-flags": lambda: b"<p>ab" + (flag * 2000).encode(),
        "notes-runs58k": lambda: b"<p>" + b"<i>x</i> " * 58000,
        "notes-mixed": lambda: b"".join(b"<p>" + repeat(unit, 1000000 // 8) for unit in
                                        ("a\u0431", "a\u05d0", "a\u4e2d", "a1", "a" + "\u0301" * 32,
                                         "\u2067a\u2069b", "word\u00a0", flag)),
    }
    return shapes[mode]() if mode in shapes else None


SHAPED_NOTES = ("notes-list38", "notes-table16", "notes-table64", "notes-items200", "notes-items2000",
                "notes-items5000", "notes-links300", "notes-links1000", "notes-emphasis", "notes-paras",
                "notes-bigpicture", "notes-jpeg10", "notes-deepbold", "notes-latin1", "notes-latin1ct",
                "notes-wordli", "notes-wordtd", "notes-wordh2", "notes-word64li", "notes-pre5", "notes-pre64",
                "notes-paras60k", "notes-rows", "notes-items60k", "notes-bold100k", "notes-bold10k",
                "notes-deepdiv", "notes-deepcells", "notes-u2029", "notes-latcyr", "notes-rtl", "notes-cjk",
                "notes-digits", "notes-marks", "notes-isolates", "notes-nbsp", "notes-cells10", "notes-olist",
                "notes-flags", "notes-runs58k", "notes-mixed")


def hostile_notes(mode):
    """The notes of the modes that name what is not theirs."""
    import base64
    pictures = {
        "notes-devzero": ["/dev/zero"],
        "notes-urandom": ["/dev/urandom"],
        "notes-pipe": [os.environ.get("RESTOLO_BENCH_PIPE", "/nonexistent/pipe")],
        "notes-files": ["/etc/passwd", "/etc/hostname", "/usr/share/pixmaps/debian-logo.png", "x.png",
                        "http://127.0.0.1:1/notes-picture.png", "file:///etc/hostname"],
        "notes-bombs": ["data:image/png;base64," + base64.b64encode(png_bomb(i)).decode() for i in range(40)],
        # Under 16 KiB of notes, laid out whole: in lines of 76, as mail writes base64, no word is so
        # long that the notes' slicer cuts it. Longer notes come in slices that may end at any line end,
        # so there each picture is one word under 4,096 characters.
        "notes-ztxt": ["data:image/png;base64," + base64.encodebytes(png_ztxt(0, 15 << 19)).decode()],
        "notes-ztxt130": ["data:image/png;base64," + base64.b64encode(png_ztxt(i, 5 << 19)).decode()
                          for i in range(130)],
        "notes-scans": ["data:image/jpeg;base64," + base64.encodebytes(jpeg_scans(0, 600)).decode()],
        "notes-scansfail": ["data:image/jpeg;base64,"
                            + base64.b64encode(jpeg_scans(i, 190, size=512, end=b"\xff\x02")).decode()
                            for i in range(100)],
        "notes-fail": ["data:image/jpeg;base64,"
                       + base64.b64encode(jpeg_scans(i, 8, size=1024, end=b"\xff\x02")).decode() for i in range(100)],
        "notes-screenshot": ["data:image/png;base64," + base64.b64encode(png_screenshot()).decode()],
    }.get(mode, [])
    body = "<html><head>"
    if mode == "notes-files":
        body += "<link rel=\"stylesheet\" type=\"text/css\" href=\"/etc/passwd\">"
    body += "</head><body><h1>ZOKA Restolo 9.9</h1>\n<p>What is new.</p>\n"
    body += "".join(f"<p><img src=\"{name}\"></p>\n" for name in pictures)
    if mode == "notes-refs":
        body += "<p>Don&#146;t miss it &#150; version 2&#133; for &#128;5</p>\n<p>&&#0;#0;x</p>\n"
        body += "<p>&#xA16C00;&#xA10000;&#4294967323;&# 27;&#x+0001b;\u009f&#x1b</p>\n"
    return (body + "</body></html>\n").encode()


HOSTILE_NOTES = ("notes-devzero", "notes-urandom", "notes-pipe", "notes-files", "notes-bombs", "notes-refs",
                 "notes-ztxt", "notes-ztxt130", "notes-scans", "notes-scansfail", "notes-fail",
                 "notes-screenshot")


def own_rows(conn, path, base):
    """The hostile feed and notes answers; whether the path was one of theirs."""
    if path == "/ZOKARestoloUpdates.xml" and MODE == "feed-version":
        import html
        version = "99.0 <img src=\"%s\">" % os.environ.get("RESTOLO_BENCH_PIPE", "/nonexistent/pipe")
        head, tail = feed(base).split(b"<channel>\n")
        answer(conn, head + b"<channel>\n" + item(html.escape(version, quote=True)) + tail, b"text/xml")
    elif path == "/ZOKARestoloUpdates.xml" and MODE == "feed-attributes":
        attributes = b"".join(b" a%d=\"\"" % i for i in range(150000))
        body = feed(base).replace(b"<rss version", b"<rss" + attributes + b" version", 1)
        answer(conn, body.replace(b"<channel>\n", b"<channel>\n" + item("9.9"), 1), b"text/xml")
    elif path == "/ZOKARestoloUpdates.xml" and MODE in ("notes-word", "notes-paragraph", "notes-nesting"):
        head, tail = feed(base).split(b"<channel>\n")
        answer(conn, head + b"<channel>\n" + item("9.9", base + "/" + MODE) + tail, b"text/xml")
    elif path == "/ZOKARestoloUpdates.xml" and MODE == "feed-items":
        head, tail = feed(base).split(b"<channel>\n")
        old = b"<item><enclosure urlWin32=\"x\"/></item>"
        answer(conn, head + b"<channel>\n" + old * 99999 + item("9.9") + tail, b"text/xml")
    elif path == "/ZOKARestoloUpdates.xml" and MODE in ("notes-nul", "notes-nulgz"):
        head, tail = feed(base).split(b"<channel>\n")
        answer(conn, head + b"<channel>\n" + item("9.9", base + "/" + MODE) + tail, b"text/xml")
    elif path == "/ZOKARestoloUpdates.xml" and MODE in HOSTILE_NOTES:
        head, tail = feed(base).split(b"<channel>\n")
        answer(conn, head + b"<channel>\n" + item("9.9", base + "/" + MODE) + tail, b"text/xml")
    elif path == "/ZOKARestoloUpdates.xml" and (MODE in SHAPED_NOTES or MODE == "feed-rlo"):
        head, tail = feed(base).split(b"<channel>\n")
        if MODE == "feed-rlo":
            answer(conn, head + b"<channel>\n" + item("9.9\u202e beta", base + "/notes-small.html") + tail, b"text/xml")
        else:
            answer(conn, head + b"<channel>\n" + item("9.9", base + "/" + MODE) + tail, b"text/xml")
    elif path[1:] in SHAPED_NOTES:
        answer(conn, *shaped_notes(path[1:]))
    elif path[1:] in HOSTILE_NOTES:
        answer(conn, hostile_notes(path[1:]), b"text/html")
    elif path == "/notes-nul":
        answer(conn, bytes(1 << 20), b"text/plain")
    elif path == "/notes-nulgz":
        body = gzip.compress(bytes(64 << 20))
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\nContent-Length: "
                     + str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)
    elif path == "/notes-nesting":
        answer(conn, b"<div>" * ((1 << 20) // 5), b"text/html")
    elif path == "/notes-word":
        answer(conn, b"w" * (1 << 20), b"text/plain")
    elif path == "/notes-paragraph":
        sentence = PARAGRAPH[3:-5] + b" "
        answer(conn, (sentence * ((1 << 20) // len(sentence) + 1))[:1 << 20], b"text/plain")
    else:
        return False
    return True


def serve(conn, base):
    try:
        request = b""
        while b"\r\n\r\n" not in request:
            data = conn.recv(65536)
            if not data:
                return
            request += data
        head, _, rest = request.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        method, path = lines[0].split(b" ")[:2]
        path = path.decode()
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(rest) < length:
            data = conn.recv(65536)
            if not data:
                break
            rest += data
        if own_rows(conn, path, base):
            return
        if MODE == "hang":
            # Reads and never answers: an https client waits for its TLS handshake.
            while conn.recv(65536):
                pass
            return
        if method == b"CONNECT" and MODE == "proxy-407":
            conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nTransfer-Encoding: chunked\r\n\r\n")
            piece = b"4000\r\n" + b"p" * 0x4000 + b"\r\n"
            while True:
                conn.sendall(piece)
        if method == b"CONNECT" and MODE == "proxy-headerlines":
            misbehave(conn, "headerlines", b"text/plain", b"")
        if path == "/ZOKARestoloUpdates.xml" and MODE.startswith("feed-") and MODE[5:] in MISBEHAVIOURS:
            misbehave(conn, MODE[5:], b"text/xml", feed(base) + item("0.9") * 2000)
        elif path.startswith("/notes-") and path[7:-5] in MISBEHAVIOURS:
            misbehave(conn, path[7:-5], b"text/html", b"<html><body><h1>ZOKA Restolo 9.9</h1>\n" + PARAGRAPH * 500)
        elif path.startswith("/installer-") and path.split("/")[1][10:] in MISBEHAVIOURS:
            size = int(path.split("/")[2].split(".")[0])
            misbehave(conn, path.split("/")[1][10:], b"application/octet-stream", (BLOCK * (size // len(BLOCK) + 1))[:size]
                      if path.split("/")[1].endswith("stall") else BLOCK[:65536])
        elif method == b"POST" and MODE == "reply-chunks":
            misbehave(conn, "chunks", b"text/plain", b"ok " * 5000)
        elif path == "/ZOKARestoloUpdates.xml":
            if MODE == "feed-endless":
                head_part = feed(base).split(b"</channel>")[0]
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + head_part)
                chunk = item("0.9") * 512
                while True:
                    conn.sendall(chunk)
            answer(conn, feed(base), b"text/xml")
        elif path.startswith("/installer/"):
            path, _, query = path.partition("?")
            rate = float(query[5:]) * 1e6 if query.startswith("mbps=") else 0
            size = int(path.split("/")[2].split(".")[0])
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                         + str(size).encode() + b"\r\nConnection: close\r\n\r\n")
            whole, part = divmod(size, len(BLOCK))
            view = memoryview(BLOCK)
            sent = 0
            try:
                began = time.monotonic()
                for _ in range(whole):
                    if rate:
                        time.sleep(max(0.0, began + sent / rate - time.monotonic()))
                    conn.sendall(view)
                    sent += len(view)
                conn.sendall(view[:part])
                sent += part
            finally:
                # How much of the installer went out before the client stopped reading.
                with open(sys.argv[2] + ".sent", "a") as f:
                    f.write(f"{sent}\n")
        elif path.startswith("/md5/"):
            answer(conn, pattern_md5(int(path.split("/")[2])).encode(), b"text/plain")
        elif path == "/notes.html":
            endless(conn, b"text/html", b"<html><body><h1>ZOKA Restolo 9.9</h1>\n")
        elif path == "/notes-small.html":
            answer(conn, b"<html><body><h1>ZOKA Restolo 9.9</h1>\n" + PARAGRAPH * 3 + b"</body></html>\n", b"text/html")
        elif path == "/notes-big.html":
            body = b"<html><body><h1>ZOKA Restolo 9.9</h1>\n" + PARAGRAPH * (1024 * 1024 // len(PARAGRAPH) - 100)
            answer(conn, body + b"</body></html>\n", b"text/html")
        elif path == "/endless" or (method == b"POST" and MODE == "reply-endless"):
            endless(conn, b"text/plain")
        elif method == b"POST":
            answer(conn, b"ok", b"text/plain")
        else:
            answer(conn, b"not found", b"text/plain", b"404 Not Found")
    except (BrokenPipeError, ConnectionResetError):
        pass
    finally:
        conn.close()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    port = server.getsockname()[1]
    base = f"http://127.0.0.1:{port}"
    with open(sys.argv[2], "w") as f:
        f.write(str(port))
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, base), daemon=True).start()


main()
