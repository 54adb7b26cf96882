#!/usr/bin/env python3
"""Writes the seed corpora of the module fuzz targets into corpus/; the files are committed, so run
it again after changing it.

corpus/component-state: states as the component saves them (the processor's block and JUCE's
private trailer, which holds the bypass state as a value tree) and states made hostile in the
trailer, in the value tree behind it and in the XML before it. The bare blocks of
tests/state/corpus are seeds of that target as well."""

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


def main():
    for folder, seeds in (("component-state", COMPONENT_STATE),):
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
