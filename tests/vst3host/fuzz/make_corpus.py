#!/usr/bin/env python3
"""Writes the seed corpora of the module fuzz targets into corpus/; the files are committed, so run
it again after changing it.

corpus/component-state: states as the component saves them (the processor's block and JUCE's
private trailer, which holds the bypass state as a value tree) and states made hostile in the
trailer, in the value tree behind it and in the XML before it. The bare blocks of
tests/state/corpus are seeds of that target as well.

corpus/host-calls: programs of host calls, encoded as HostCallsFuzzTarget.cpp decodes them with
FuzzedDataProvider: every choice is a number taken from the end of the input, its bytes most
significant first."""

import importlib.util
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")

_spec = importlib.util.spec_from_file_location(
    "state_corpus", os.path.join(HERE, "..", "..", "state", "make_corpus.py"))
state = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(state)

# ---------------------------------------------------------------------------------------------
# JUCE's binary value trees and the trailer its VST 3 component writes behind the processor's block.

IDENTIFIER = b"JUCEPrivateData"
VAR_INT, VAR_TRUE, VAR_FALSE, VAR_DOUBLE, VAR_STRING, VAR_INT64, VAR_ARRAY, VAR_BINARY = 1, 2, 3, 4, 5, 6, 7, 8


def compressed_int(value):
    magnitude = abs(value) & 0xffffffff
    data = b""
    while magnitude:
        data += bytes([magnitude & 0xff])
        magnitude >>= 8
    return bytes([len(data) | (0x80 if value < 0 else 0)]) + data


def name(text):
    return text.encode() + b"\0"


def var(marker, payload=b""):
    return compressed_int(len(payload) + 1) + bytes([marker]) + payload


def tree(type_name, properties=(), children=(), num_properties=None, num_children=None):
    out = name(type_name)
    out += compressed_int(len(properties) if num_properties is None else num_properties)
    for prop, value in properties:
        out += name(prop) + value
    out += compressed_int(len(children) if num_children is None else num_children)
    for child in children:
        out += child
    return out


def bypass_tree(bypassed):
    return tree("JUCEPrivateData", [("Bypass", var(VAR_TRUE if bypassed else VAR_FALSE))])


def trailer(private_tree, size=None):
    return (b"\0" * 8 + private_tree
            + struct.pack("<Q", (len(private_tree) if size is None else size) & 0xffffffffffffffff)
            + IDENTIFIER)


def saved(text, bypassed=False):
    return state.block(text) + trailer(bypass_tree(bypassed))


def nested_children(depth):
    node = tree("a")
    for _ in range(depth):
        node = tree("a", children=[node])
    return node


def nested_arrays(depth):
    value = var(VAR_ARRAY, compressed_int(0))
    for _ in range(depth):
        value = var(VAR_ARRAY, compressed_int(1) + value)
    return value


DEFAULTS_XML = state.xml(state.DEFAULTS)
VALUES_XML = state.xml(state.VALUES)
VALUES_BLOCK = state.block(VALUES_XML)


def with_tree(private_tree, **kw):
    return VALUES_BLOCK + trailer(private_tree, **kw)


def parameters_xml(body):
    return state.DECL + "<PARAMETERS>" + body + "</PARAMETERS>"


PARAMS = "".join('<PARAM id="%s" value="%s"/>' % c for c in state.VALUES)

COMPONENT_STATE = {
    # As the component saves them.
    "saved-defaults": saved(DEFAULTS_XML),
    "saved-values": saved(VALUES_XML),
    "saved-values-bypassed": saved(VALUES_XML, bypassed=True),
    # The trailer's size field: huge, with its top bit set, reaching before the start, off by one.
    "trailer-size-all-ones": with_tree(bypass_tree(True), size=0xffffffffffffffff),
    "trailer-size-top-bit": with_tree(bypass_tree(True), size=1 << 63),
    "trailer-size-before-start": with_tree(bypass_tree(True), size=len(VALUES_BLOCK) + 200),
    "trailer-size-one-more": with_tree(bypass_tree(True), size=len(bypass_tree(True)) + 1),
    "trailer-size-one-less": with_tree(bypass_tree(True), size=len(bypass_tree(True)) - 1),
    "trailer-size-zero": with_tree(b"", size=0),
    "trailer-alone": trailer(bypass_tree(True)),
    "identifier-alone": IDENTIFIER,
    # The value tree behind the block.
    "tree-other-type": with_tree(tree("Other", [("Bypass", var(VAR_TRUE))])),
    "tree-bypass-as-number": with_tree(tree("JUCEPrivateData", [("Bypass", var(VAR_DOUBLE, struct.pack("<d", 0.75)))])),
    "tree-bypass-as-string": with_tree(tree("JUCEPrivateData", [("Bypass", var(VAR_STRING, b"1\0"))])),
    "tree-bypass-twice": with_tree(tree("JUCEPrivateData", [("Bypass", var(VAR_FALSE)), ("Bypass", var(VAR_TRUE))])),
    "tree-many-children-claimed": with_tree(tree("JUCEPrivateData", num_children=0x7fffffff)),
    "tree-many-properties-claimed": with_tree(tree("JUCEPrivateData", num_properties=0x7fffffff)),
    "tree-negative-counts": with_tree(tree("JUCEPrivateData", num_properties=-1, num_children=-5)),
    "tree-huge-binary": with_tree(tree("JUCEPrivateData", [("Bypass", compressed_int(0x7ffffff0) + bytes([VAR_BINARY]))])),
    "tree-huge-string": with_tree(tree("JUCEPrivateData", [("Bypass", compressed_int(0x7ffffff0) + bytes([VAR_STRING]) + b"ab")])),
    "tree-nested-children": with_tree(tree("JUCEPrivateData", [("Bypass", var(VAR_TRUE))], [nested_children(1500)])),
    "tree-nested-arrays": with_tree(tree("JUCEPrivateData", [("Bypass", nested_arrays(1500))])),
    "tree-cut-short": with_tree(bypass_tree(True)[:-4]),
    # The XML before the trailer.
    "xml-nested-deep": saved(parameters_xml("<a>" * 2000 + "</a>" * 2000 + PARAMS), bypassed=True),
    "xml-distinct-attributes": saved(state.DECL + "<PARAMETERS %s>%s</PARAMETERS>"
                                     % (" ".join('a%d="%d"' % (i, i) for i in range(800)), PARAMS)),
    "xml-repeated-attributes": saved(parameters_xml('<PARAM id="mid"%s/>' % ('' .join(' value="%d"' % (i % 19 - 9) for i in range(400))) + PARAMS)),
    "xml-comments-cdata-instructions": saved(state.DECL + "<!-- a --><?pi x?><PARAMETERS><!-- b -->"
                                             "<![CDATA[<PARAM id=\"mid\" value=\"9\"/>]]><?x y?>" + PARAMS +
                                             "<!-- c --></PARAMETERS><!-- d -->"),
}

# ---------------------------------------------------------------------------------------------
# Programs of host calls, as HostCallsFuzzTarget.cpp reads them.

INT32_MIN = -(1 << 31)
LONGEST_BLOCK = 70000
NUM_PARAMETERS = 9          # the eight of the processor and the wrapper's bypass, in the controller's order
DRIVE, MIX, BYPASS = 4, 6, 8
SPECIAL_VALUES = ["nan", "-nan", "inf", "-inf", "-0", "-1", "2", "1e300", "-1e-310", "0.5", "1+", "0.5-"]
RATES = [44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 22050.0, 8000.0, 1.0, 0.0, -44100.0,
         1.0e-300, 1.0e300, "nan", "inf", "-inf"]
OPS = ["arrangements", "activate_bus", "setup", "set_active", "set_processing", "process", "edit", "save", "restore"]


class Program:
    def __init__(self):
        self.taken = []      # bytes in the order the decoder takes them (from the end of the input)

    def data(self):
        return bytes(reversed(self.taken))

    def number(self, value, low, high):
        """FuzzedDataProvider's ConsumeIntegralInRange: as many bytes as the range needs."""
        assert low <= value <= high
        span, result, count = high - low, value - low, 0
        while count < 8 and (span >> (8 * count)) > 0:
            count += 1
        for i in reversed(range(count)):
            self.taken.append((result >> (8 * i)) & 0xff)

    def pick(self, value, n):
        self.number(value, 0, n - 1)

    def flag(self, on):
        self.taken.append(1 if on else 0)

    def u32(self, value):
        self.number(value & 0xffffffff, 0, 0xffffffff)

    def u64(self, value):
        self.number(value & 0xffffffffffffffff, 0, 0xffffffffffffffff)

    def op(self, name):
        self.pick(OPS.index(name), len(OPS))
        return self

    def value(self, v):
        """A parameter value: 0, 1, tenths, any fraction, the named specials, or raw bits."""
        if v == 0:
            self.pick(0, 6)
        elif v == 1:
            self.pick(1, 6)
        elif isinstance(v, str):
            self.pick(4, 6)
            self.pick(SPECIAL_VALUES.index(v), len(SPECIAL_VALUES))
        elif abs(v * 10 - round(v * 10)) < 1e-9:
            self.pick(2, 6)
            self.pick(round(v * 10), 11)
        else:
            self.pick(3, 6)
            self.u32(round(v * 0xffffffff))

    def rate(self, r):
        self.pick(RATES.index(r), len(RATES) + 1)

    # The calls.
    def arrangements(self, ins, outs):
        arrangement_codes = {"stereo": 0, "mono": 1, "empty": 2, "5.1": 3, "7.1": 4}
        self.op("arrangements")
        self.number(len(ins), -1, 2)
        self.number(len(outs), -1, 2)
        for a in list(ins) + list(outs):
            if isinstance(a, int):  # any other arrangement, as its 64 bits
                self.pick(len(arrangement_codes), 6)
                self.u64(a)
            else:
                self.pick(arrangement_codes[a], 6)
        return self

    def activate_bus(self, direction, on, kind="audio", index=0):
        self.op("activate_bus")
        self.pick({"audio": 0, "event": 2, "other": 3}[kind], 4)
        self.flag(direction == "in")
        self.number(index, -1, 2)
        self.flag(on)
        return self

    def setup(self, max_block, rate=48000.0, mode=0, sample_size=32):
        self.op("setup")
        self.pick(mode, 4)
        self.pick({32: 0, 64: 2, "other": 3}[sample_size], 4)
        if max_block > 0 and max_block & (max_block - 1) == 0 and max_block <= 8192:
            self.pick(2, 6)
            self.number(max_block.bit_length() - 1, 0, 13)
        elif max_block > 0:
            self.pick(1, 6)
            self.number(max_block, 1, LONGEST_BLOCK)
        elif max_block == 0:
            self.pick(3, 6)
        elif max_block in (-1, INT32_MIN):
            self.pick(4, 6)
            self.flag(max_block == -1)
        else:
            self.pick(5, 6)
            self.number(max_block, INT32_MIN, -1)
        self.rate(rate)
        return self

    def set_active(self):
        return self.op("set_active")

    def set_processing(self, on):
        self.op("set_processing")
        self.flag(on)
        return self

    def buses(self, channels, arrays=True, null_channels=()):
        """channels: one entry per bus, None for the arrangement's own count."""
        counts = [1, 1, 1, 1, 1, 0, 2, 3]
        self.pick(counts.index(len(channels)), 8)
        for b, count in enumerate(channels):
            if count is None:
                self.pick(0, 8)
            elif count in (0, 1):
                self.pick(5 + count, 8)
            else:
                self.pick(7, 8)
                self.number(count, 3, 8)
            has_array = arrays if isinstance(arrays, bool) else arrays[b]
            self.pick(1 if has_array else 0, 16)
            if has_array:
                for c in range(2 if count is None else count):
                    self.pick(0 if (b, c) in null_channels else 1, 32)

    def process(self, samples, kind="within", ins=(None,), outs=(None,), in_place=False, signal=1,
                changes=(), with_changes=None, context=None, mode=0, in_arrays=True, out_arrays=True,
                null_channels=(), report=True):
        """samples: for kind "within" the count (at most what the plug-in was prepared for), for
        "over" how far beyond the prepared length, for "negative" the count; "prepared" and "zero"
        take none. changes: (parameter index, [(offset kind, offset or None, value)...])."""
        self.op("process")
        kinds = {"within": 0, "prepared": 3, "zero": 4, "over": 5, "minus-one": 6, "negative": 7}
        self.pick(kinds[kind], 8)
        if kind == "within":
            self.number(samples, 0, LONGEST_BLOCK)
        elif kind == "over":
            self.number(samples, 0, LONGEST_BLOCK)
        elif kind == "minus-one":
            self.flag(True)
        elif kind == "negative":
            self.number(samples, INT32_MIN, -1)
        self.buses(list(ins), in_arrays, null_channels)
        self.flag(in_place)
        self.buses(list(outs), out_arrays, null_channels)
        self.pick(signal, 7)
        self.number(0, -8, 8)
        self.number(16, 2, 64)
        if signal == 6:
            for bits in (0x7fc00000, 0x3f800000, 0xbf800000, 0x7f800000, 0x00000001, 0x7f7fffff, 0xff800000, 0x40000000):
                self.u32(bits)
        with_changes = bool(changes) if with_changes is None else with_changes
        self.pick(1 if with_changes else 0, 4)
        if with_changes:
            self.pick(len(changes), 7)
            for parameter, points in changes:
                if parameter == "other":
                    self.pick(NUM_PARAMETERS + 1, NUM_PARAMETERS + 2)
                    self.u32(0x12345678)
                else:
                    self.pick(parameter, NUM_PARAMETERS + 2)
                self.pick(len(points), 5)
                for offset_kind, offset, value in points:
                    self.pick({"start": 0, "within": 1, "end": 2, "any": 3}[offset_kind], 4)
                    if offset_kind in ("within", "any"):
                        self.u32(offset)
                    self.value(value)
        self.flag(context is not None)
        if context is not None:
            self.u32(context)
            self.rate(48000.0)
            self.rate(48000.0)
            self.u64(0)
        self.pick(mode, 3)
        self.pick(1, 8)
        self.flag(report)
        return self

    def edit(self, parameter, value):
        self.op("edit")
        self.pick(parameter, NUM_PARAMETERS + 2)
        self.value(value)
        return self

    def save(self):
        return self.op("save")

    def restore(self, index):
        """index: a saved state (oldest first), or 4 and beyond for no bytes at all."""
        self.op("restore")
        self.pick(index, 5)
        return self


def running(max_block=512, rate=48000.0):
    """Buses on, set up, active, processing."""
    return (Program().activate_bus("in", True).activate_bus("out", True)
            .setup(max_block, rate).set_active().set_processing(True))


PLAYING = 1 << 1

HOST_CALLS = {
    "session": running(512)
        .process(512, changes=[(DRIVE, [("start", None, 0.4)]), (MIX, [("within", 100, 0.5)])])
        .process(256, in_place=True).save()
        .process(512, changes=[(BYPASS, [("start", None, 1)])])
        .process(512, signal=5).restore(0).process(128)
        .set_processing(False).set_active().data(),
    "activated-without-setup": Program().activate_bus("in", True).activate_bus("out", True)
        .set_active().set_processing(True).process(0, kind="prepared").process(1).data(),
    "longer-than-announced": running(256).process(0, kind="prepared").process(744, kind="over").data(),
    "negative-sample-count": running(512).process(0, kind="minus-one").process(-70000, kind="negative").data(),
    "missing-channels": running(512)
        .process(256, out_arrays=False)
        .process(256, null_channels=[(0, 1)])
        .process(256, ins=(1,), outs=(1,))
        .process(256, ins=(), outs=(None, None))
        .process(256, ins=(None, None, None), outs=()).data(),
    "bypassed-hostile-input": running(512)
        .process(256, signal=6, changes=[(BYPASS, [("start", None, 1)])])
        .process(256, signal=5, in_place=True).save().data(),
    "unusual-parameter-values": running(512)
        .process(64, changes=[(0, [("start", None, "inf")]), (1, [("any", 0xfffffff0, "-1")]),
                              (BYPASS, [("end", None, "0.5-"), ("start", None, "0.5")]),
                              ("other", [("start", None, 0.3)])])
        .save().data(),
    "nan-parameter-saved": running(512).process(64, changes=[(DRIVE, [("start", None, "nan")])]).save().data(),
    "speaker-of-bit-63": Program().arrangements([1 << 63], ["stereo"]).arrangements([(1 << 63) | 3], [1 << 63])
        .setup(512).set_active().set_processing(True).process(64).data(),
    "bus-arrangements": Program().arrangements(["mono"], ["mono"]).arrangements([], [])
        .arrangements(["5.1", "stereo"], ["7.1"]).arrangements(["stereo"], ["stereo"])
        .activate_bus("in", True).activate_bus("out", True).activate_bus("in", True, kind="event")
        .activate_bus("out", True, index=1).setup(1024).set_active().set_processing(True)
        .process(1024).data(),
    "inactive-buses": Program().activate_bus("in", False).activate_bus("out", True).setup(512)
        .set_active().set_processing(True).process(512).set_active().activate_bus("out", False)
        .activate_bus("in", True).set_active().set_processing(True).process(512).data(),
    "odd-setups": Program().activate_bus("in", True).activate_bus("out", True)
        .setup(4096, rate=0.0, mode=2).set_active().set_processing(True).process(4096)
        .set_active().setup(1, rate="nan").set_active().set_processing(True).process(1)
        .set_active().setup(512, sample_size=64).setup(0).setup(-1).set_active().set_processing(True)
        .process(1).data(),
    "parameter-flush": running(512)
        .process(0, kind="zero", ins=(), outs=(), changes=[(DRIVE, [("start", None, 0.9)])])
        .process(512).data(),
    "controller-edits": running(512)
        .edit(BYPASS, 1).process(256)
        .process(256, context=PLAYING).edit(BYPASS, 0).process(256, context=PLAYING)
        .edit(MIX, "nan").edit(BYPASS, "2").process(256).save().restore(0).process(256).data(),
    "reactivation": running(512).process(512).set_active().setup(128, rate=96000.0).set_active()
        .set_processing(True).process(128).set_processing(False).set_processing(True).process(0, kind="prepared")
        .set_active().set_active().process(64).data(),
}


def main():
    for folder, seeds in (("component-state", COMPONENT_STATE), ("host-calls", HOST_CALLS)):
        path = os.path.join(OUT, folder)
        os.makedirs(path, exist_ok=True)
        for old in os.listdir(path):
            if old not in seeds:
                os.remove(os.path.join(path, old))
        for seed_name, data in seeds.items():
            with open(os.path.join(path, seed_name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
