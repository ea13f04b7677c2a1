#!/usr/bin/env python3
# Writes the seed corpus of the "mediawriters" fuzz target into
# corpus/mediawriters/: three control bytes (the writer, its data, the room
# a failing disk leaves) before a media file: WAVs whole, with a last chunk
# lacking its pad byte, with a data chunk that claims too much, unfinished
# or carrying a bext chunk and a project link; Wave64 twins; an AIFF; a
# float AIFF-C; a side file, and one holding another media file's owner
# chunk. The header repair also gets the files of recorders: 6 channels,
# extensible float, mu-law, a "JUNK" chunk before the format, tags after
# the audio, sizes never written, a data size written part-way; and files
# that sox writes (when it is installed): IMA and MS ADPCM and GSM 6.10
# WAVs and an IMA ADPCM Wave64, whole, with sizes and "fact" count zeroed,
# and 16-bit files followed by an ID3v1 tag or zeros after their form,
# with sizes written part-way or lost before a tag, and an IMA ADPCM format
# whose rate is lost. Also formats whose fields agree at 2 MHz and 1 Hz, a
# coded format in a 16-byte format chunk (NMS ADPCM), hundreds of chunks
# after the audio, and files of the 64-bit form (RF64) and the big-endian
# one (RIFX), which the repair refuses. And files whose repair writes a
# format into a longer format chunk before "fact" and list chunks (the
# extensible files libsndfile writes, when it is installed, and formats of
# PCM with extra bytes), damaged, in WAV and Wave64: a second repair gives
# each back as the first left it. And recordings cut inside a frame at each
# byte, zeros after the cut, its first bytes printable.
import ctypes
import ctypes.util
import os
import shutil
import struct
import subprocess
import sys
import tempfile

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "mediawriters")

WRITERS = ["bext", "bext64", "metawrite", "metaupdate", "metaupdate64", "metadelete",
           "deletechunk", "deletechunk64", "deleteiff", "sizeupdate", "headers", "linkwrite",
           "linkputdelete", "owner"]


def le32(v):
    return struct.pack("<I", v)


def le64(v):
    return struct.pack("<Q", v)


def chunk(cid, data, claimed=None, pad=True):
    out = cid + le32(len(data) if claimed is None else claimed) + data
    return out + (b"\0" if pad and len(data) % 2 else b"")


def riff(chunks, form=b"WAVE", size=None):
    return b"RIFF" + le32(4 + len(chunks) if size is None else size) + form + chunks


def guid(d1, d2, d3, d4):
    return struct.pack("<IHH", d1, d2, d3) + bytes(d4)


G_RIFF = guid(0x66666972, 0x912E, 0x11CF, [0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00])
G_WAVE = guid(0x65766177, 0xACF3, 0x11D3, [0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A])
G_FMT = guid(0x20746D66, 0xACF3, 0x11D3, [0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A])
G_DATA = guid(0x61746164, 0xACF3, 0x11D3, [0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A])
G_BEXT = guid(0x74786562, 0xACF3, 0x11D3, [0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A])


def chunk64(g, data, pad=True):
    out = g + le64(24 + len(data)) + data
    return out + (b"\0" * ((8 - len(data) % 8) % 8) if pad else b"")


def w64(chunks, size=None):
    return G_RIFF + le64(40 + len(chunks) if size is None else size) + G_WAVE + chunks


FMT16 = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
FMT8 = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
BEXT = b"d" * 256 + b"\0" * 346 + b"A=PCM\r\n\0"
U16 = lambda text: text.encode("utf-16-le") + b"\0\0"
LINK = (chunk(b"splv", le32(0x01000100)) + chunk(b"splp", U16("/p/song.prj")) +
        chunk(b"spcl", U16("-open %s")))


def be32(v):
    return struct.pack(">I", v)


def aiff(odd=False):
    comm = struct.pack(">HIH", 1, 50, 16) + bytes.fromhex("400BFA00000000000000")
    ssnd = be32(0) + be32(0) + b"\x11" * (101 if odd else 100)
    body = b"AIFF" + b"COMM" + be32(len(comm)) + comm + b"SSND" + be32(len(ssnd)) + ssnd
    return b"FORM" + be32(len(body)) + body


def aifc_float():
    # COMM with the compression type "fl32" and its counted name.
    comm = (struct.pack(">HIH", 1, 25, 32) + bytes.fromhex("400BFA00000000000000") + b"fl32" +
            b"\x0c32-bit float\0")
    ssnd = be32(0) + be32(0) + b"\x3f\x00\x00\x00" * 25
    body = (b"AIFC" + b"FVER" + be32(4) + be32(0xA2805140) + b"COMM" + be32(len(comm)) + comm +
            b"SSND" + be32(len(ssnd)) + ssnd)
    return b"FORM" + be32(len(body)) + body


audio = chunk(b"fmt ", FMT16) + chunk(b"data", b"\x11" * 100)
odd = chunk(b"fmt ", FMT8) + chunk(b"data", b"a" * 101, pad=False)
files = {
    "wav": riff(audio),
    "wav-bext-link": riff(audio + chunk(b"bext", BEXT) + LINK),
    "wav-odd-last": riff(odd, size=4 + len(odd)),
    "wav-odd-last-padded": riff(odd, size=4 + len(odd)) + b"\0",
    "wav-data-claims": riff(chunk(b"fmt ", FMT16) + chunk(b"data", b"\x11" * 100, claimed=0xFFFFFFFF)),
    "wav-unfinished": riff(audio, size=4),
    "w64": w64(chunk64(G_FMT, FMT16) + chunk64(G_DATA, b"\x11" * 100)),
    "w64-bext": w64(chunk64(G_FMT, FMT16) + chunk64(G_DATA, b"\x11" * 100) + chunk64(G_BEXT, BEXT)),
    "w64-odd-last": w64(chunk64(G_FMT, FMT8) + chunk64(G_DATA, b"a" * 101, pad=False)),
    "aiff": aiff(),
    "aiff-odd-last": aiff(odd=True),
    "side": riff(chunk(b"cue ", b"1234") + chunk(b"WUPI", b"a.wav\0"), form=b"WUPL"),
    "side-other-owner": riff(chunk(b"WUPI", b"b.wav\0") + chunk(b"plst", le32(0)), form=b"WUPL"),
    "aifc-float": aifc_float(),
}

FMT6CH24 = struct.pack("<HHIIHH", 1, 6, 48000, 48000 * 18, 18, 24)
SUB_FLOAT = struct.pack("<IHH", 3, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
FMTFLOATX = struct.pack("<HHIIHHHHI", 0xFFFE, 2, 44100, 44100 * 8, 8, 32, 22, 32, 3) + SUB_FLOAT
FMTULAW = struct.pack("<HHIIHHH", 7, 1, 8000, 8000, 1, 8, 0)
FACT = chunk(b"fact", le32(72))
SAMPLES = bytes((0x80 | (i * 7 % 127)) for i in range(144))
INFO = chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Title\0"))


def zero_sizes(f, w64=False):
    at = f.index(G_DATA if w64 else b"data") + (16 if w64 else 4)
    f = bytearray(f)
    f[at:at + (8 if w64 else 4)] = bytes(8 if w64 else 4)
    f[(16 if w64 else 4):(24 if w64 else 8)] = bytes(8 if w64 else 4)
    return bytes(f)


def part_way(f, w64=False):
    at = f.index(G_DATA if w64 else b"data") + (16 if w64 else 4)
    return f[:at] + (le64(24 + 48) if w64 else le32(48)) + f[at + (8 if w64 else 4):]


recorded = {
    "wav-6ch24": riff(chunk(b"fmt ", FMT6CH24) + chunk(b"data", SAMPLES)),
    "wav-float-ext": riff(chunk(b"fmt ", FMTFLOATX) + FACT + chunk(b"data", SAMPLES)),
    "wav-ulaw": riff(chunk(b"fmt ", FMTULAW) + FACT + chunk(b"data", SAMPLES)),
    "wav-junk-first": riff(chunk(b"JUNK", bytes(28)) + chunk(b"fmt ", FMT6CH24) + chunk(b"data", SAMPLES)),
    "wav-tags-after": riff(chunk(b"fmt ", FMT16) + chunk(b"data", SAMPLES) + INFO),
    "w64-6ch24": w64(chunk64(G_FMT, FMT6CH24) + chunk64(G_DATA, SAMPLES)),
    "w64-float-ext": w64(chunk64(G_FMT, FMTFLOATX) + chunk64(G_DATA, SAMPLES)),
}
# Formats whose fields agree at rates outside the recorders' range (2 MHz
# IQ recordings, 1 Hz sensor logs); a coded format in a 16-byte format
# chunk with a "fact" count, as written for NMS ADPCM; many small chunks
# after the audio.
FMT2MHZ = struct.pack("<HHIIHH", 1, 2, 2048000, 2048000 * 4, 4, 16)
FMT1HZ = struct.pack("<HHIIHH", 3, 1, 1, 4, 4, 32)
FMTNMS = struct.pack("<HHIIHH", 0x38, 1, 8000, 2100, 42, 2)
MARKS = chunk(b"LIST", b"") * 700
recorded.update({
    "wav-2mhz": riff(chunk(b"fmt ", FMT2MHZ) + chunk(b"data", SAMPLES)),
    "w64-2mhz": w64(chunk64(G_FMT, FMT2MHZ) + chunk64(G_DATA, SAMPLES)),
    "wav-1hz": riff(chunk(b"fmt ", FMT1HZ) + chunk(b"data", SAMPLES)),
    "wav-nms": riff(chunk(b"fmt ", FMTNMS) + chunk(b"fact", le32(320)) +
                    chunk(b"data", SAMPLES[:126])),
    "wav-many-chunks": riff(chunk(b"fmt ", FMT16) + chunk(b"data", SAMPLES) + MARKS),
    "w64-many-chunks": w64(chunk64(G_FMT, FMT16) + chunk64(G_DATA, SAMPLES) +
                           chunk64(G_BEXT, b"") * 200),
})
for name in list(recorded):
    wave64 = name.startswith("w64")
    recorded[name + "-sizes-0"] = zero_sizes(recorded[name], wave64)
    recorded[name + "-part-way"] = part_way(recorded[name], wave64)
files.update(recorded)
# A crashed file of many chunks and zero padding after its audio: the form
# size lost.
files["wav-many-chunks-padded"] = riff(chunk(b"fmt ", FMT16) + chunk(b"data", SAMPLES) + MARKS,
                                       size=0) + bytes(128)
# Forms of the family that the repair refuses: the 64-bit form (its sizes in
# a "ds64" chunk, the 32-bit ones 0xFFFFFFFF) and the big-endian one.
DS64 = chunk(b"ds64", le64(36 + 36 + 16 + 8 + len(SAMPLES)) + le64(len(SAMPLES)) +
             le64(len(SAMPLES) // 2) + le32(0))
rf64_body = b"WAVE" + DS64 + chunk(b"fmt ", FMT16) + chunk(b"data", SAMPLES, claimed=0xFFFFFFFF)
files["wav-rf64"] = b"RF64" + le32(0xFFFFFFFF) + rf64_body
fmt_be = struct.pack(">HHIIHH", 1, 1, 8000, 16000, 2, 16)
rifx_body = (b"WAVE" + b"fmt " + be32(16) + fmt_be + b"data" + be32(len(SAMPLES)) + SAMPLES)
files["wav-rifx"] = b"RIFX" + be32(len(rifx_body)) + rifx_body
files["wav-odd-last-padded-sizes-0"] = zero_sizes(files["wav-odd-last-padded"])


def sox_file(name, options, length):
    """The bytes of a sine that sox writes at 8,000 Hz mono with `options`."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name)
        subprocess.run(["sox", "-D", "-r", "8000", "-c", "1", "-n"] + options +
                       [path, "synth", length, "sine", "440"], check=True)
        with open(path, "rb") as made:
            return made.read()


def zero_fact(f, w64=False):
    at = f.index(G_FACT if w64 else b"fact") + (24 if w64 else 8)
    return f[:at] + bytes(4) + f[at + 4:]


G_FACT = guid(0x74636166, 0xACF3, 0x11D3, [0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A])
ID3V1 = (b"TAG" + b"A title".ljust(30, b"\0") + b"An artist".ljust(30, b"\0") +
         b"An album".ljust(30, b"\0") + b"2024" + b"A comment".ljust(30, b"\0") + b"\x0c")
if shutil.which("sox"):
    compressed = {
        "wav-sox-ima": sox_file("a.wav", ["-e", "ima-adpcm"], "1010s"),
        "wav-sox-ms": sox_file("a.wav", ["-e", "ms-adpcm"], "1000s"),
        "wav-sox-gsm": sox_file("a.wav", ["-e", "gsm-full-rate"], "640s"),
        "w64-sox-ima": sox_file("a.w64", ["-e", "ima-adpcm"], "1010s"),
    }
    for name, data in compressed.items():
        wave64 = name.startswith("w64")
        files[name] = data
        files[name + "-sizes-0"] = zero_sizes(data, wave64)
        files[name + "-sizes-fact-0"] = zero_fact(zero_sizes(data, wave64), wave64)
    pcm = sox_file("a.wav", ["-b", "16"], "400s")
    files["wav-sox-id3"] = pcm + ID3V1
    # Both sizes written part-way, more audio after the form; a tag or a
    # LIST chunk after the audio with the data size lost; an IMA ADPCM
    # format whose rate is lost.
    files["wav-sox-form-part-way"] = pcm[:4] + le32(36 + 200) + pcm[8:40] + le32(200) + pcm[44:]
    files["wav-sox-id3-data-0"] = pcm[:40] + le32(0) + pcm[44:] + ID3V1
    listed = pcm + INFO
    files["wav-sox-list-data-0"] = (listed[:4] + le32(len(listed) - 8) + listed[8:40] + le32(0) +
                                    listed[44:])
    ima = compressed["wav-sox-ima"]
    files["wav-sox-ima-rate-0"] = ima[:24] + le32(0) + ima[28:]
    files["wav-sox-sector"] = pcm + bytes(512 - len(pcm) % 512)
    files["w64-sox-id3"] = sox_file("a.w64", ["-b", "16"], "400s") + ID3V1
    files["wav-sox-rifx"] = sox_file("a.wav", ["-B", "-b", "16"], "400s")
else:
    print("sox is not installed: the seeds it writes are left out", file=sys.stderr)


def sndfile_file(name, fmt, channels, frames, tag):
    """The bytes that libsndfile writes at 8,000 Hz for `frames` frames of a
    ramp in the format `fmt`, with a title and an artist before the audio
    (`tag` "before") or a title after it ("after"); None without libsndfile."""
    path = ctypes.util.find_library("sndfile")
    if not path:
        return None

    class Info(ctypes.Structure):
        _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int),
                    ("channels", ctypes.c_int), ("format", ctypes.c_int),
                    ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]

    lib = ctypes.CDLL(path)
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
    lib.sf_set_string.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p]
    lib.sf_write_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    lib.sf_close.argtypes = [ctypes.c_void_p]
    write, title, artist = 0x20, 1, 4
    info = Info(0, 8000, channels, fmt, 0, 0)
    samples = (ctypes.c_short * (frames * channels))(
        *[ctypes.c_short(i * 37).value for i in range(frames * channels)])
    with tempfile.TemporaryDirectory() as folder:
        file = os.path.join(folder, name)
        handle = lib.sf_open(file.encode(), write, ctypes.byref(info))
        if not handle:
            return None
        if tag == "before":
            lib.sf_set_string(handle, title, b"A title")
            lib.sf_set_string(handle, artist, b"Someone")
        lib.sf_write_short(handle, samples, frames * channels)
        if tag == "after":
            lib.sf_set_string(handle, title, b"A title")
        lib.sf_close(handle)
        with open(file, "rb") as made:
            return made.read()


def second_repair_seeds():
    """Files whose repair rewrites a format inside a longer format chunk, with
    "fact" and list chunks before the audio, or tags after it: a second
    repair must give each one back as the first left it."""
    seeds = {}

    def put(f, at, b):
        f = bytearray(f)
        f[at:at + len(b)] = b
        return bytes(f)

    le16 = lambda v: struct.pack("<H", v)
    wavex, pcm16, float32 = 0x130000, 0x0002, 0x0006
    made = {
        "wav-sf-ext-list": sndfile_file("a.wav", wavex | pcm16, 2, 300, "before"),
        "wav-sf-ext-tags-after": sndfile_file("a.wav", wavex | pcm16, 2, 300, "after"),
        "wav-sf-ext-float-list": sndfile_file("a.wav", wavex | float32, 2, 200, "before"),
    }
    if None in made.values():
        print("libsndfile is not installed: the seeds it writes are left out", file=sys.stderr)
    else:
        for name, f in made.items():
            seeds[name + "-channels-0-sizes-0"] = zero_sizes(put(f, 22, le16(0)))
            seeds[name + "-channels-0"] = put(f, 22, le16(0))
            seeds[name + "-rate-0-sizes-0"] = zero_sizes(put(f, 24, le32(0)))
        sf = made["wav-sf-ext-list"]
        seeds["wav-sf-ext-list-align-0"] = put(sf, 32, le16(0))
        # The format chunk's size lost too: the scan finds the audio, and a
        # header with a "JUNK" chunk goes over the chunks before it.
        seeds["wav-sf-ext-list-fmt-size-lost-channels-0"] = put(put(sf, 16, le32(0x7F7F7F7F)), 22,
                                                                le16(0))
    # Formats that carry extra bytes of no codec: PCM with a cbSize of 2, or
    # 1 (an odd chunk and its pad byte).
    fmt_cb2 = struct.pack("<HHIIHHH", 1, 2, 8000, 32000, 4, 16, 2) + b"\0\0"
    fmt_cb1 = struct.pack("<HHIIHHH", 1, 1, 8000, 16000, 2, 16, 1) + b"\0"
    samples = bytes((0x80 | (i * 7 % 127)) for i in range(400))
    info = b"INFO" + chunk(b"INAM", b"A title\0")
    seeds["wav-pcm-cb2-list-channels-0-sizes-0"] = zero_sizes(put(riff(
        chunk(b"fmt ", fmt_cb2) + chunk(b"fact", le32(100)) + chunk(b"LIST", info) +
        chunk(b"data", samples)), 22, le16(0)))
    seeds["wav-pcm-cb1-list-channels-0-sizes-0"] = zero_sizes(put(riff(
        chunk(b"fmt ", fmt_cb1) + chunk(b"LIST", info) + chunk(b"data", samples)), 22, le16(0)))
    # The Wave64 twins: an extensible format, "fact" and a list before the
    # audio.
    g_list = guid(0x7473696C, 0x912F, 0x11CF, [0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00])
    list64 = g_list + le64(24 + 16 + 13) + b"info" + bytes(12) + b"some tag text" + bytes(3)
    sub_pcm = guid(1, 0, 0x10, [0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    fmtx = struct.pack("<HHIIHHHHI", 0xFFFE, 2, 8000, 32000, 4, 16, 22, 16, 3) + sub_pcm
    fmtxf = struct.pack("<HHIIHHHHI", 0xFFFE, 1, 8000, 32000, 4, 32, 22, 32, 4) + SUB_FLOAT
    for name, fmt in {"w64-ext-list": fmtx, "w64-ext-float-list": fmtxf,
                      "w64-pcm-cb2-list": fmt_cb2}.items():
        f = w64(chunk64(G_FMT, fmt) + chunk64(G_FACT, le64(100)) + list64 +
                chunk64(G_DATA, samples))
        seeds[name + "-channels-0-sizes-0"] = zero_sizes(put(f, 66, le16(0)), True)
        seeds[name + "-channels-0"] = put(f, 66, le16(0))
    seeds["w64-ext-list-fmt-size-lost-channels-0"] = put(
        put(seeds["w64-ext-list-channels-0"], 56, le64(0x7F7F7F7F)), 66, le16(0))
    return seeds


files.update(second_repair_seeds())


def cut_frame_seeds():
    """Recordings cut inside their last frame at each byte, the form size
    written to the cut, the data size never written, and zeros after (the
    end of the file a crash left zero-filled). The cut frame's first bytes
    are printable, so that with the zeros after them they read as a chunk
    that runs past the form's end: a second repair must keep the form's
    end where the first left it."""
    seeds = {}
    fmt24 = struct.pack("<HHIIHH", 1, 2, 8000, 48000, 6, 24)
    fmt6x16 = struct.pack("<HHIIHH", 1, 6, 8000, 96000, 12, 16)
    fmt6x24 = struct.pack("<HHIIHH", 1, 6, 8000, 144000, 18, 24)
    for name, fmt, frame in (("wav-24-2ch", fmt24, b"abcd(e"),
                             ("wav-16-6ch", fmt6x16, b"abcd(efghijk")):
        for cut in range(1, len(frame)):
            data = SAMPLES[:len(SAMPLES) // len(frame) * len(frame)] + frame[:cut]
            f = riff(chunk(b"fmt ", fmt) + chunk(b"data", data, claimed=0, pad=False))
            seeds[f"{name}-cut-{cut}-zeros-after"] = f + bytes(100)
    frame = b"abcdefghijklmnop@q"
    for cut in range(1, len(frame)):
        data = SAMPLES[:len(SAMPLES) // 72 * 72] + frame[:cut]
        f = w64(chunk64(G_FMT, fmt6x24) + G_DATA + le64(0) + data)
        seeds[f"w64-24-6ch-cut-{cut}-zeros-after"] = f + bytes(100)
    return seeds


files.update(cut_frame_seeds())

# Each writer over the files it works on, with and without a failing disk.
uses = {
    "bext": ["wav", "wav-bext-link", "wav-odd-last", "wav-data-claims", "wav-unfinished"],
    "bext64": ["w64", "w64-bext", "w64-odd-last"],
    "metawrite": ["wav", "wav-odd-last-padded", "aiff", "aiff-odd-last", "wav-unfinished", "aifc-float"],
    "metaupdate": ["wav-bext-link", "wav-odd-last", "aifc-float"],
    "metaupdate64": ["w64", "w64-odd-last"],
    "metadelete": ["wav-bext-link", "aiff"],
    "deletechunk": ["wav-bext-link", "wav-odd-last"],
    "deletechunk64": ["w64-bext", "w64-odd-last"],
    "deleteiff": ["aiff", "aiff-odd-last"],
    "sizeupdate": ["wav", "w64"],
    "headers": ["wav", "w64", "aiff"],
    "linkwrite": ["wav", "wav-bext-link", "wav-odd-last", "w64-odd-last", "wav-data-claims"],
    "linkputdelete": ["wav-bext-link", "w64-bext"],
    "owner": ["side", "wav-odd-last", "side-other-owner"],
}
os.makedirs(here, exist_ok=True)
for name in os.listdir(here):
    os.remove(os.path.join(here, name))
for writer, names in uses.items():
    index = WRITERS.index(writer)
    for name in names:
        for limited in (False, True):
            control = bytes([index | (0x80 if limited else 0), 0x4B, 2])
            label = f"{writer}-{name}" + ("-full-disk" if limited else "")
            with open(os.path.join(here, label), "wb") as out:
                out.write(control + files[name])
# The header repair (data byte 64: WAV, limit 4,096; 65: Wave64, 4,160) over
# recorders' files and the files above.
for name, data in files.items():
    if not name.startswith(("wav", "w64")):
        continue
    control = bytes([WRITERS.index("headers"), 65 if name.startswith("w64") else 64, 2])
    with open(os.path.join(here, "repair-" + name), "wb") as out:
        out.write(control + data)
