"""Checks of the table generator's join and row rules on small made-up data."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_game_table as gen  # noqa: E402

INI = """
[01]
GoodName=Foo (E) [!]
CRC=00000001 00000001
SaveType=Eeprom 4KB

[02]
GoodName=Foo (E) [b1]
CRC=00000001 00000001

[03]
GoodName=Bar (A) [!]
CRC=00000003 00000003
SaveType=SRAM

[04]
GoodName=Bar (E) [!]
CRC=00000004 00000004
SaveType=SRAM

[05]
GoodName=Baz (U) [!]
CRC=00000005 00000005
SaveType=None

[06]
GoodName=Qux (Beta)
CRC=00000006 00000006
SaveType=None

[07]
GoodName=Rev (J) (V1.0) [!]
CRC=00000007 00000007
SaveType=Flash RAM

[08]
GoodName=Rev (J) (V1.1) [!]
CRC=00000008 00000008

[09]
GoodName=Hack (U) [b1]
CRC=00000009 00000009
SaveType=None

[10]
GoodName=Langs (E) [!]
CRC=0000000A 0000000A
SaveType=None

[11]
GoodName=Langs (E) (M4) [!]
CRC=0000000B 0000000B
SaveType=None

[12]
GoodName=Board (U) [!]
CRC=0000000C 0000000C
SaveType=Eeprom 4KB

[13]
GoodName=Silent (U) [!]
CRC=0000000D 0000000D

[14]
GoodName=Chip (U) [!]
CRC=0000000E 0000000E

[15]
GoodName=Same Header (E) (Prototype)
CRC=0000000F 0000000F
SaveType=None

[16]
GoodName=Same Header (U) [!]
CRC=0000000F 0000000F
SaveType=None
"""

XML = """<?xml version="1.0"?>
<softwarelist name="n64">
%s
</softwarelist>
"""


def software(name, desc, serial="", size="0x800000", chips=()):
    feats = "".join('<feature name="u%d" value="U%d [%s]"/>' % (i + 1, i + 1, c)
                    for i, c in enumerate(chips))
    info = '<info name="serial" value="%s"/>' % serial if serial else ""
    return ('<software name="%s"><description>%s</description><year>1998</year>'
            '<publisher>Pub</publisher>%s<part name="cart" interface="n64_cart">%s'
            '<dataarea name="rom" size="%s"><rom name="a" size="%s" crc="12345678"/>'
            '</dataarea></part></software>' % (name, desc, info, feats, size, size))


CARTS = [
    software("foo", "Foo (Australia, Europe)", "NUS-NFOP-AUS, NUS-NFOP-EUR"),
    software("bara", "Bar (Australia)", "NUS-NBAU-AUS"),
    software("bare", "Bar (Europe)", "NUS-NBAP-EUR"),
    software("baz1", "Baz (USA, set 1)", "NUS-NBZE-USA"),
    software("baz2", "Baz (USA, set 2)", "NUS-NBZE-USA"),
    software("qux", "Qux (USA, prototype)"),
    software("quxo", "Qux (USA, prototype, earlier)"),
    software("rev", "Rev (Japan)", "NUS-NRVJ-JPN"),
    software("rev1", "Rev (Japan, rev 1)", "NUS-NRVJ-JPN"),
    software("hack", "Hack (USA)", "NUS-NHKE-USA"),
    software("langs1", "Langs (Europe, English)", "NUS-NLGP-EUR"),
    software("langs4", "Langs (Europe, English / French / Spanish / Italian)", "NUS-NLGX-EUR"),
    software("board", "Board (USA)", "NUS-NBDE-USA", chips=("NUS-NBDE-0", "empty", "CIC-NUS-6102")),
    software("silent", "Silent (USA)", "NUS-NSLE-USA"),
    software("chip", "Chip (USA)", "NUS-NCPE-USA", chips=("NUS-NCPE-0", "BK16D", "CIC-NUS-6102")),
    software("trim", "Trim (USA)", "NUS-NTRE-USA", size="11891184"),
    software("sameproto", "Same Header (Europe, prototype)"),
    software("sameusa", "Same Header (USA)", "NUS-NSHE-USA"),
]


class GeneratorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as tmp:
            ini = os.path.join(tmp, "m.ini")
            xml = os.path.join(tmp, "n64.xml")
            with open(ini, "w", encoding="utf-8") as f:
                f.write(INI)
            with open(xml, "w", encoding="utf-8") as f:
                f.write(XML % "\n".join(CARTS))
            dumps = [gen.Dump(s) for s in gen.read_mupen(ini) if "GoodName" in s]
            carts = gen.read_mame(xml)
        good = [d for d in dumps if d.usable()]
        gen.share_header_saves(good)
        cls.joined, cls.ambiguous, cls.missing = gen.join(good, carts)
        cls.notes = []
        cls.rows = gen.build_rows(cls.joined, cls.notes)
        cls.pairs = {c.id: d.name for c, d in cls.joined}
        cls.by_id = {r.cart.id: r for r in cls.rows}

    def test_regions_join_their_goodn64_codes(self):
        self.assertEqual(self.pairs["foo"], "Foo (E) [!]")       # the good dump, not [b1]
        self.assertEqual(self.pairs["bara"], "Bar (A) [!]")      # Australia prefers (A)
        self.assertEqual(self.pairs["bare"], "Bar (E) [!]")

    def test_revision_and_languages_pick_the_dump(self):
        self.assertEqual(self.pairs["rev"], "Rev (J) (V1.0) [!]")
        self.assertEqual(self.pairs["rev1"], "Rev (J) (V1.1) [!]")
        self.assertEqual(self.pairs["langs1"], "Langs (E) [!]")
        self.assertEqual(self.pairs["langs4"], "Langs (E) (M4) [!]")

    def test_identical_sets_share_a_dump_but_different_cartridges_do_not(self):
        self.assertEqual(self.pairs["baz1"], self.pairs["baz2"])
        self.assertNotIn("qux", self.pairs)
        self.assertNotIn("quxo", self.pairs)
        self.assertEqual({c.id for c, _ in self.ambiguous}, {"qux", "quxo"})

    def test_bad_dumps_join_nothing(self):
        self.assertIn("hack", [c.id for c in self.missing])

    def test_save_memory_sources(self):
        save = {k: (r.eepType, r.ramSize) for k, r in self.by_id.items()}
        self.assertEqual(save["foo"], (gen.SAVE_EEP, 512))
        self.assertEqual(save["board"], (gen.SAVE_SRAM, 0))      # empty board beats the setting
        self.assertEqual(save["chip"], (gen.SAVE_EEP, 2048))     # board fills a missing setting
        self.assertEqual(save["rev1"], (gen.SAVE_FRAM, 131072))  # from its other revision
        self.assertNotIn("silent", self.by_id)                   # nobody knows: left out
        self.assertNotIn("trim", self.by_id)                     # no cartridge has that size

    def test_titles_and_serials_in_table_style(self):
        foo = self.by_id["foo"]
        self.assertEqual(foo.title, "Foo (Euro)")
        self.assertEqual(foo.serial, "NUS-NFOP-(EUR,AUS)")
        self.assertEqual(foo.gameCode, int.from_bytes(b"NFOP", "big"))
        self.assertEqual(self.by_id["rev1"].title, "Rev (Jpn, Rev. A)")
        self.assertEqual(self.by_id["langs4"].title, "Langs (Euro, Eng/Fre/Spa/Ita)")
        self.assertEqual(self.by_id["baz1"].title, "Baz (USA, Set 1)")

    def test_retail_row_stands_before_a_prototype_with_its_header(self):
        order = [r.cart.id for r in self.rows]
        self.assertLess(order.index("sameusa"), order.index("sameproto"))

    def test_texts_become_gbk_literals(self):
        self.assertEqual(gen.c_string("Pok\u00e9mon"), '"Pok\\250\\246mon"')
        # U+30FB has no GBK form; it is stored as U+00B7 (GBK A1A4).
        self.assertEqual(gen.c_string("\u30c6\u30f3\u30fb"), '"\\245\\306\\245\\363\\241\\244"')
        self.assertEqual(gen.c_string("Clay Fighter 63\u2153"), '"Clay Fighter 63 1/3"')
        self.assertEqual(gen.c_string('a"b\\c??'), '"a\\"b\\\\c?" "?"')


if __name__ == "__main__":
    unittest.main()
