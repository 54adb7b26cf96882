#!/usr/bin/env python3
"""Writes the seed corpus of state blocks into corpus/: saves as the processor writes them and
blocks broken in the ways a host or a damaged project can hand them over. Run it again after
changing it; the files it writes are committed."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")
MAGIC = 0x21324356
DECL = '<?xml version="1.0" encoding="UTF-8"?> '

DEFAULTS = [("drive", "6.0"), ("high", "0.0"), ("input", "0.0"), ("low", "0.0"),
            ("mid", "0.0"), ("mix", "100.0"), ("output", "0.0"), ("width", "100.0")]
VALUES = [("drive", "42.5"), ("high", "-7.3"), ("input", "12.0"), ("low", "3.1"),
          ("mid", "-18.0"), ("mix", "55.5"), ("output", "-24.0"), ("width", "200.0")]


def xml(children, root="PARAMETERS", child_tag="PARAM"):
    body = "".join('<%s id="%s"%s/>' % (child_tag, i, '' if v is None else ' value="%s"' % v)
                   for i, v in children)
    return DECL + "<%s>%s</%s>" % (root, body, root)


def block(text, length=None, magic=MAGIC, terminator=b"\0"):
    data = text.encode("utf-8") if isinstance(text, str) else text
    n = len(data) if length is None else length
    return struct.pack("<II", magic, n & 0xffffffff) + data + terminator


def replaced(children, pid, value):
    return [(i, value if i == pid else v) for i, v in children]


def with_content(content, prolog=DECL, epilogue=""):
    text = xml(VALUES)
    root = "<PARAMETERS>"
    return prolog + root + content + text[text.index(root) + len(root):] + epilogue


def nested(levels):
    return "<a>" * levels + "</a>" * levels


def attributes(n):
    return "".join(' a%d=""' % i for i in range(n))


SEEDS = {
    "valid-defaults": block(xml(DEFAULTS)),
    "valid-values": block(xml(VALUES)),
    "other-root": block(xml(VALUES, root="SOMETHINGELSE")),
    "missing-child": block(xml([c for c in VALUES if c[0] != "mid"])),
    "child-without-value": block(xml(replaced(VALUES, "high", None))),
    "value-nan": block(xml(replaced(VALUES, "input", "nan"))),
    "value-inf": block(xml(replaced(VALUES, "width", "-inf"))),
    "value-huge": block(xml(replaced(VALUES, "mix", "1e39"))),
    "value-long-exponent": block(xml(replaced(VALUES, "width", "2e2222222222"))),
    "value-out-of-range": block(xml(replaced(VALUES, "output", "1000"))),
    "value-not-a-number": block(xml(replaced(VALUES, "low", "abc"))),
    "value-base64": block(DECL + '<PARAMETERS><PARAM id="drive" base64:value="AAAA"/></PARAMETERS>'),
    "duplicate-ids": block(xml(VALUES + [("mid", "nan"), ("mid", "4.0")])),
    "other-child-type": block(xml(VALUES[:3], child_tag="OTHER") + ""),
    "nested-and-text": block(DECL + '<PARAMETERS>text<PARAM id="mid" value="2"><PARAM id="low" '
                                    'value="nan"/></PARAM><!-- c --><![CDATA[x]]></PARAMETERS>'),
    "entities-and-utf8": block(DECL + '<PARAMETERS name="&lt;&#x263A;&amp;\u00e9"><PARAM id="i&#110;put" '
                                      'value="&#53;"/></PARAMETERS>'),
    "overlong-utf8": block(xml(VALUES, root="PARAMETERS\u00c9").encode().replace(b"\xc3\x89", b"\xc1\x89")),
    "invalid-utf8": block(DECL.encode() + b'<PARAMETERS><PARAM id="\xff\xfe" value="\xc3"/></PARAMETERS>\xf0'),
    "cut-short-char-reference": block(DECL + '<PARAMETERS name="&lt;&#x263A'),
    "cut-short-utf8": block(DECL + '<PARAMETERS name="\u00e9', length=len(DECL) + 19),
    "repeated-attribute": block(xml(VALUES).replace('id="mid" value="-18.0"', 'id="mid" value="-1" value="5"')),
    "junk-after-zero": block(DECL.encode() + b'<PARAMETERS>&#x2\0</PARAMETERS' + b'\xff' * 48 + b'>'),
    "entity-as-markup": block(DECL + '<PARAMETERS>&<PARAM id="mix" value="&#x35"/>;</PARAMETERS>'),
    "instruction-in-content": block(DECL + '<PARAMETERS><?x?>t<PARAM id="mix" value="1"/></PARAMETERS>'),
    "doctype-entity": block(DECL + '<!DOCTYPE a [<!ENTITY e "&lt;b&gt;&lt;?x?&gt;t&lt;/b&gt;">]>'
                                   '<PARAMETERS>&e;</PARAMETERS>'),
    "overstated-length": block(xml(VALUES), length=100000),
    "understated-length": block(xml(VALUES), length=60),
    "length-zero": block(xml(VALUES), length=0),
    "length-negative": block(xml(VALUES), length=0x80000000),
    "other-magic": block(xml(VALUES), magic=0x21324357),
    "eight-bytes": struct.pack("<II", MAGIC, 100),
    "not-xml": block("this is not XML at all"),
    "empty-text": block(b"", length=1),
    "junk-after-root": block(xml(VALUES) + "<junk>"),
    "no-terminator": block(xml(VALUES), terminator=b""),
    # Well-formed forms our own save does not write, and forms JUCE's parser mishandles.
    "comments-with-markup": block(with_content("<!-- & <?y?> -->", DECL + "<!-- a & b <?x?> -->")),
    "cdata-with-ampersand": block(with_content("<![CDATA[a & b <c/>]]>")),
    "instructions-around-root": block(with_content("<?x y?> <PARAM id=\"other\"/>", DECL + "<?style a?>",
                                                   " <?after?><!-- end -->")),
    "instruction-then-reference": block(with_content("<?x?>&amp;")),
    "doctype-public": block(with_content("", DECL + '<!DOCTYPE PARAMETERS PUBLIC "-//x//y" "p.dtd">')),
    "doctype-subset": block(with_content("", DECL + '<!DOCTYPE PARAMETERS [<!ATTLIST PARAM value CDATA "1">]>')),
    "byte-order-mark": block("\ufeff" + xml(VALUES)),
    "no-declaration": block(with_content("", "")),
    "long-char-reference": block(xml(replaced(VALUES, "mix", "&#x000000035;"))),
    "name-beyond-ascii": block(xml(VALUES, root="PARAM\u00c9TERS")),
    "mismatched-end-tag": block(xml(VALUES).replace("</PARAMETERS>", "</PARAMETERZ>")),
    # The bounds of nesting and of attributes on one element, reached and passed.
    "depth-at-bound": block(with_content(nested(63))),
    "depth-over-bound": block(with_content(nested(64))),
    "attributes-at-bound": block(with_content("<x%s/>" % attributes(256))),
    "attributes-over-bound": block(with_content("<x%s/>" % attributes(257))),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
