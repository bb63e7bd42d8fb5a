#!/usr/bin/env python3
"""Builds src/cartridge/game_table.cpp, the built-in cartridge table.

Two data sets go in:
  * mupen64plus.ini (Debian package mupen64plus-data): one section per ROM dump
    with its GoodN64 name, the two header checksum words and the save type;
  * n64.xml (Debian package mame-data): one entry per cartridge with title,
    year, publisher, serial, Japanese title, ROM size and the board's chips.

They share no key, so a cartridge is joined to its dump by normalised title,
region, revision and kind (retail, prototype, demo).  Only good dumps take part
(tagged [!] or untagged; hacks, trainers, bad dumps, over-dumps and public
domain programs stay out), and a pairing that is not one to one is dropped
rather than guessed.  Run with --report to see what was joined and what not.
"""

import argparse
import collections
import os
import re
import sys
import unicodedata
import xml.etree.ElementTree as ET

MUPEN_INI = "/usr/share/games/mupen64plus/mupen64plus.ini"
MAME_XML = "/usr/share/games/mame/hash/n64.xml"

SAVE_SRAM, SAVE_EEP, SAVE_FRAM = 0, 1, 2

ROM_SIZES = {262144, 4194304, 8388608, 9448848, 12582912, 16777216,
             20971520, 33554432, 41943040, 67108864}

# --------------------------------------------------------------------------
# GoodN64 side

GOOD_REGIONS = {
    "U": ("USA",), "E": ("Europe",), "J": ("Japan",), "G": ("Germany",),
    "F": ("France",), "I": ("Italy",), "S": ("Spain",), "A": ("Australia",),
    "B": ("Brazil",), "JU": ("Japan", "USA"), "As": ("Asia",),
}

# Mupen's save names and what they mean on the cartridge.
MUPEN_SAVES = {
    "None": (SAVE_SRAM, 0),
    "Eeprom 4KB": (SAVE_EEP, 512),
    "Eeprom 16KB": (SAVE_EEP, 2048),
    "SRAM": (SAVE_SRAM, 32768),
    "Flash RAM": (SAVE_FRAM, 131072),
}


def read_mupen(path):
    sections = collections.OrderedDict()
    current = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {"md5": line[1:-1]})
            elif current is not None and "=" in line and not line.startswith(";"):
                key, value = line.split("=", 1)
                current[key.strip()] = value.strip()
    # A dump that refers to another one takes the settings it lacks from it.
    for sec in sections.values():
        ref = sections.get(sec.get("RefMD5", ""))
        if ref and "SaveType" not in sec and "SaveType" in ref:
            sec["SaveType"] = ref["SaveType"]
    return list(sections.values())


def share_header_saves(dumps):
    """A dump without a save setting takes that of the dumps with its header checksums."""
    saves = collections.defaultdict(set)
    for d in dumps:
        if d.save:
            saves[(d.crc1, d.crc2)].add(d.save)
    for d in dumps:
        known = saves.get((d.crc1, d.crc2), set())
        if d.save is None and len(known) == 1:
            d.save = next(iter(known))


def parse_goodname(name):
    """Splits a GoodN64 name into base title and its bracketed tags."""
    m = re.match(r"^(.*?)\s*((?:[\(\[].*)?)$", name)
    base, rest = m.group(1), m.group(2)
    parens = re.findall(r"\(([^)]*)\)", rest)
    dumps = re.findall(r"\[([^\]]*)\]", rest)
    return base.strip(), parens, dumps


class Dump:
    def __init__(self, sec):
        self.name = sec["GoodName"]
        self.md5 = sec["md5"]
        c1, c2 = sec["CRC"].split()
        self.crc1, self.crc2 = int(c1, 16), int(c2, 16)
        self.save = MUPEN_SAVES.get(sec.get("SaveType")) if "SaveType" in sec else None
        self.base, parens, self.dumptags = parse_goodname(self.name)
        self.regions = None
        self.version = 0
        self.kind = "retail"
        self.langs = None
        self.extra = []
        self.code = None
        self.mcount = 1
        for p in parens:
            if p in GOOD_REGIONS and self.regions is None:
                self.regions = GOOD_REGIONS[p]
                self.code = p
            elif re.fullmatch(r"V1\.(\d)", p):
                self.version = int(p[3:])
            elif re.fullmatch(r"M\d+", p):
                self.mcount = int(p[1:])
            elif p in ("Prototype", "Beta", "Unreleased", "Debug") or re.fullmatch(r"Prototype \d|\d{4}-\d\d-\d\d", p):
                self.kind = "prototype"
                self.extra.append(p)
            elif p == "Kiosk Demo":
                self.kind = "kiosk demo"
            elif p == "Demo":
                self.kind = "demo"
            elif p == "GC":
                self.kind = "gc"
            elif re.fullmatch(r"[A-Z][a-z]{2}(-[A-Z][a-z]{2})+", p):
                self.langs = tuple(p.split("-"))
            else:
                self.extra.append(p)

    def usable(self):
        """A good dump of a real cartridge: no hack, trainer, bad or over-dump."""
        if any(t != "!" for t in self.dumptags):
            return False
        bad = {"PD", "Unl", "iQue", "Ch", "Aleck64", "N64DD", "VC", "Manual",
               "Debug Version", "Pirate"}
        if bad & set(self.extra):
            return False
        if any("Hack" in e or "Patch" in e for e in self.extra):
            return False
        return self.regions is not None or self.kind == "prototype"


# --------------------------------------------------------------------------
# MAME side

MAME_REGIONS = ("USA", "Europe", "Japan", "Germany", "France", "Italy", "Spain",
                "Australia", "Brazil", "Asia", "Hong Kong", "Canada")
LANG_NAMES = {"English": "Eng", "French": "Fre", "German": "Ger", "Spanish": "Spa",
              "Italian": "Ita", "Dutch": "Dut"}


class Cart:
    def __init__(self, sw):
        self.id = sw.get("name")
        self.desc = sw.findtext("description").strip()
        self.year = (sw.findtext("year") or "").strip()
        self.publisher = (sw.findtext("publisher") or "").strip()
        infos = {i.get("name"): i.get("value") for i in sw.findall("info")}
        self.serial = infos.get("serial", "")
        self.alt = infos.get("alt_title", "")
        self.romsize = 0
        self.chips = []
        self.has_pcb = False
        self.romcrc = 0
        for part in sw.findall("part"):
            for feat in part.findall("feature"):
                if re.fullmatch(r"[uU]\d+", feat.get("name")):
                    self.has_pcb = True
                    self.chips.append(feat.get("value"))
            for area in part.findall("dataarea"):
                if area.get("name") == "rom":
                    self.romsize = int(area.get("size"), 0)
                    roms = area.findall("rom")
                    if len(roms) == 1:
                        self.romcrc = int(roms[0].get("crc", "0"), 16)
        m = re.match(r"^(.*?)\s*(?:\((.*)\))?$", self.desc)
        self.base = m.group(1).strip()
        fields = [f.strip() for f in (m.group(2) or "").split(",")] if m.group(2) else []
        self.regions = tuple(f for f in fields if f in MAME_REGIONS)
        self.rev = 0
        self.kind = "retail"
        self.langs = None
        self.extra = []
        for f in fields:
            if f in MAME_REGIONS:
                continue
            mrev = re.fullmatch(r"rev (\d)", f)
            if mrev:
                self.rev = int(mrev.group(1))
            elif f == "Rev. A":
                self.rev = 1
            elif f.lower().startswith("prototype") or f in ("final prototype",):
                self.kind = "prototype"
                self.extra.append(f)
            elif f == "kiosk demo":
                self.kind = "kiosk demo"
            elif f in ("preview demo", "ECTS demo"):
                self.kind = "demo"
                self.extra.append(f)
            elif f == "Ripped from GC":
                self.kind = "gc"
            elif all(w.strip() in LANG_NAMES for w in f.split("/")):
                self.langs = tuple(LANG_NAMES[w.strip()] for w in f.split("/"))
            else:
                self.extra.append(f)

    def save_from_chips(self):
        """The save memory the board carries, or None when the list is silent.

        BU9803 / BU9811 / LV2416 sit beside the SRAM as its battery controller;
        they are no EEPROM.
        """
        if not self.has_pcb:
            return None
        text = " ".join(self.chips).upper()
        if self.flash_note():
            return (SAVE_FRAM, 131072)
        if "LH52V246" in text:
            return (SAVE_SRAM, 32768)
        if "BK16D" in text:
            return (SAVE_EEP, 2048)
        if "BU9850" in text or "PU9850" in text or "BK4D" in text or "BKD4" in text:
            return (SAVE_EEP, 512)
        if "CIC" in text:
            # A complete chip list (down to the lockout chip) without a save chip.
            return (SAVE_SRAM, 0)
        return None

    def flash_note(self):
        text = " ".join(self.chips).upper()
        if "29L1100" in text or "29LL1100" in text or "29L1101" in text:
            return "F1 (FLASH 1Mbit 29L1100)"
        if "MN63F81" in text:
            return "F2 (FLASH 1Mbit MN63F81)"
        return ""


def read_mame(path):
    root = ET.parse(path).getroot()
    return [Cart(sw) for sw in root.findall("software")]


# --------------------------------------------------------------------------
# Joining

# GoodN64 names that differ from the cartridge's title in more than spelling
# details that norm_title() already ignores.
TITLE_ALIASES = {
    "GoldenEye 007": "007 - GoldenEye",
    "Bakuretsu Muteki Bangai-O": "Bakuretsu Muteki Bangaioh",
    "Bass Hunter 64": "In-Fisherman - Bass Hunter 64",
    "Chou Kuukan Night Pro Yakyuu King": "Chou Kuukan Nighter Pro Yakyuu King",
    "Chou Kuukan Night Pro Yakyuu King 2": "Chou Kuukan Nighter Pro Yakyuu King 2",
    "Chou Snobow Kids": "Chou Snobo Kids",
    "Snobow Kids": "Snobo Kids",
    "Disney's Donald Duck - Goin' Quackers": "Donald Duck - Goin' Quackers",
    "Disney's Tarzan": "Tarzan",
    "Dragon Sword 64": "Dragon Sword",
    "Duke Nukem - ZER0 H0UR": "Duke Nukem - Zero Hour",
    "FIFA - Road to World Cup 98 - World Cup heno Michi":
        "FIFA - Road to World Cup 98 - World Cup e no Michi",
    "Ganbare Goemon - Mononoke Sugoroku": "Goemon - Mononoke Sugoroku",
    "Getter Love!!": "Getter Love!! Cho Renai Party Game",
    "Human Grand Prix - New Generation": "Human Grand Prix - The New Generation",
    "Jangou Simulation Mahjong Do 64": "Jangou Simulation Mahjong Dou 64",
    "Jikkyou G1 Stable": "Jikkyou GI Stable",
    "Kira to Kaiketsu! 64 Tanteidan": "Kiratto Kaiketsu! 64 Tanteidan",
    "Let's Smash Tennis": "Let's Smash",
    "Looney Tunes - Duck Dodgers": "Daffy Duck Starring as Duck Dodgers",
    "Michael Owens WLS 2000": "Michael Owen's World League Soccer 2000",
    "Midway's Greatest Arcade Hits Volume 1": "Midway's Greatest Arcade Hits Vol. 1",
    "Pikachu Genki Dechu": "Pikachuu Genki de Chuu",
    "Puyo Puyo 4 - Puyo Puyo Party": "Puyo Puyo 4 - Puyo Puyon Party",
    "Rockman Dash": "Rockman Dash - Hagane no Boukenshin",
    "Super Mario 64 - Shindou Edition": "Super Mario 64 - Shindou Pak Taiou",
    "Wave Race 64 - Shindou Edition": "Wave Race 64 - Shindou Pak Taiou",
    "Susume! Taisen Puzzle Dama Toukon! Marumata Chou":
        "Susume! Taisen Puzzle Dama - Toukon! Marutama Chou",
    "Tokisora Senshi Turok": "Jikuu Senshi Turok",
    "Toy Story 2 - Buzz L'eclair A La Rescousse!": "Toy Story 2",
    "Toy Story 2 - Buzz Lightyear to the Rescue!": "Toy Story 2",
    "Toy Story 2 - Captain Buzz Lightyear auf Rettungsmission!": "Toy Story 2",
    "Transformers - Beast Wars Transmetal": "Transformers - Beast Wars Transmetals",
    "Uchhannanchan no Hono no Challenger - Denryu IraIra Bou":
        "Utchan Nanchan no Hono no Challenger - Denryuu Ira Ira Bou",
    "Vigilante 8 - 2nd Offence": "Vigilante 8 - 2nd Offense",
    "Yakouchuu II - Satsujin Kouru": "Yakouchuu II - Satsujin Kouro",
    "Zool - Majou Tsukai Densetsu": "Zool - Majuu Tsukai Densetsu",
}

# Pairs that title, region and revision cannot find: GoodN64 name (without
# dump tag) -> MAME entry.  Each was checked by hand (same cartridge, only
# named differently, or the one dump of that prototype).
EXPLICIT_PAIRS = {
    "Tony Hawk's Pro Skater (E)": "thps",            # sold as Tony Hawk's Skateboarding
    "PGA European Tour (E) (M5)": "pgaeuro",         # sold as PGA European Tour Golf
    "Lt. Duck Dodgers (Prototype)": "duckdodgub",    # the final prototype, same header as the USA cart
    "Super Mario 64 - Shindou Edition (J)": "sm64jse",
    "Space Station Silicon Valley (J)": "ssiliconj", # the Japanese release never came out
    "Pokemon Snap Station (U)": "pokesnapus",
    "Legend of Zelda, The - Majora's Mask - Preview Demo (U)": "zeldamaju2",
    "Glover 2 - Unreleased Beta Version (New Build) (Prototype)": "glover2",
    "Glover 2 (Prototype)": "glover2o",
    "Turok 3 - Shadow of Oblivion (E) (Beta) (2000-07-10)": "turok3up1",
    "Turok 3 - Shadow of Oblivion (E) (Beta) (2000-05-31)": "turok3up2",
    "Indiana Jones and the Infernal Machine (E) (Unreleased)": "indyinfmp",
    "Yoshi Story (J)": "yoshistoj",                  # NUS-NYSJ-JPN, also sold as the International Version
}


def norm_title(title):
    t = unicodedata.normalize("NFKD", title)
    t = "".join(c for c in t if not unicodedata.combining(c)).lower()
    t = re.sub(r"^(.*), (a|the)$", r"\2 \1", t)
    t = re.sub(r"^(.*), (a|the)( - .*)$", r"\2 \1\3", t)
    t = t.replace("&", " and ")
    t = re.sub(r"^the\s+", "", t)
    return re.sub(r"[^a-z0-9]+", "", t)


def good_code(cart_regions):
    """The GoodN64 region codes that a MAME region list can appear as."""
    r = set(cart_regions)
    if not r:
        return None
    if {"Japan", "USA"} <= r:
        return {"JU"}
    if "USA" in r:
        return {"U"}
    if "Europe" in r:
        return {"E"}
    if r == {"Australia"}:
        return {"A", "E"}
    single = {"Japan": "J", "Germany": "G", "France": "F", "Italy": "I",
              "Spain": "S", "Brazil": "B", "Asia": "As"}
    if len(r) == 1 and next(iter(r)) in single:
        return {single[next(iter(r))]}
    return set()


def proto_date(extra):
    for e in extra:
        m = re.search(r"(\d{4})-?(\d\d)-?(\d\d)", e)
        if m:
            return "".join(m.groups())
    return None


def compatible(d, c):
    if d.kind != c.kind or d.version != c.rev:
        return False
    codes = good_code(c.regions)
    dcode = d.code
    if codes is None or dcode is None:
        # Prototypes often name no region on one side.
        if d.kind != "prototype":
            return False
    elif dcode not in codes:
        return False
    if d.langs and c.langs and set(d.langs) != set(c.langs):
        return False
    dd, cd = proto_date(d.extra), proto_date(c.extra)
    if dd and cd and dd != cd:
        return False
    return True


# The country letter of a game code (its fourth character) for each GoodN64
# region code.
SERIAL_COUNTRIES = {
    "U": "EN", "J": "J", "JU": "AJE", "E": "PXYDFISUHW", "A": "UPX", "G": "D",
    "F": "F", "I": "I", "S": "S", "B": "B", "As": "X",
}


def game_code(serial):
    """The four-character game code of the first serial, as the look-up sees it."""
    first = serial.split(", ")[0]
    code = first[4:8] if len(first) >= 8 else ""
    return code if re.fullmatch(r"[A-Z0-9]{4}", code) else ""


def prefer(cands, *tests):
    """Narrows the candidates by each test in turn, where any candidate passes it."""
    for test in tests:
        passed = [d for d in cands if test(d)]
        if passed:
            cands = passed
    return cands


def best_dumps(c, dumps):
    cands = [d for d in dumps if compatible(d, c)]
    cdate = proto_date(c.extra)
    return prefer(
        cands,
        lambda d: set(c.regions) != {"Australia"} or d.code == "A",
        lambda d: (set(d.langs or ()) == set(c.langs) or (d.langs is None and d.mcount == len(c.langs)))
        if c.langs else d.langs is None,
        lambda d: (proto_date(d.extra) is None) == (cdate is None),
        lambda d: not c.regions or d.code is not None,
        lambda d: "!" in d.dumptags,
    )


def row_fields(c):
    """What makes a cartridge itself; MAME's "set 1" / "set 2" do not."""
    extra = tuple(e for e in c.extra if not re.fullmatch(r"set \d+", e))
    return (c.base, c.regions, c.rev, c.kind, extra, c.year, c.publisher, c.serial, c.alt, c.romsize)


def join(good, carts):
    """Pairs each cartridge with the one good dump that fits it.

    Several cartridges may share a dump only where they are the same release
    in every field of the table (MAME's "set 1" / "set 2" of one cartridge);
    a dump that fits two different cartridges stays out of both.
    """
    by_id = {c.id: c for c in carts}
    by_title = collections.defaultdict(list)
    for d in good:
        by_title[norm_title(TITLE_ALIASES.get(d.base, d.base))].append(d)
    pairs = {}
    forced = set()
    for d in good:
        cid = EXPLICIT_PAIRS.get(re.sub(r"\s*\[!\]$", "", d.name))
        if cid:
            assert cid in by_id, cid
            pairs[cid] = [d]
            forced.add(d.md5)
    for c in carts:
        if c.id not in pairs:
            pairs[c.id] = best_dumps(c, [d for d in by_title.get(norm_title(c.base), [])
                                         if d.md5 not in forced])
    claims = collections.defaultdict(list)
    for c in carts:
        if len(pairs[c.id]) == 1:
            claims[pairs[c.id][0].md5].append(c)
    joined, ambiguous, missing = [], [], []
    for c in carts:
        ds = pairs[c.id]
        if len(ds) == 1 and len({row_fields(o) for o in claims[ds[0].md5]}) == 1:
            joined.append((c, ds[0]))
        elif ds:
            ambiguous.append((c, ds))
        else:
            missing.append(c)
    return joined, ambiguous, missing


# --------------------------------------------------------------------------
# Rows

REGION_WORDS = {"USA": "USA", "Europe": "Euro", "Japan": "Jpn", "Germany": "Ger",
                "France": "Fra", "Italy": "Ita", "Spain": "Spa", "Australia": "Aus",
                "Brazil": "Bra", "Asia": "Asia", "Hong Kong": "HK", "Canada": "Can"}

# Titles that the cartridge's own entry words differently from the release.
TITLE_OVERRIDES = {
    # The final prototype carries the USA cartridge's header; it is shown as
    # the release that the header names.
    "duckdodgub": "Duck Dodgers Starring Daffy Duck (USA)",
}

# Cartridges whose only dump is short: MAME notes "Underdump that should be
# 32MB" beside both; the cartridge's size is what a dump of it must read.
ROM_SIZE_FIXES = {
    "goinquak": 33554432,
    "quackatk": 33554432,
}

# Four characters of the Japanese titles that GBK cannot hold.
GBK_SUBSTITUTES = {"\u30fb": "\u00b7", "\u301c": "\uff5e", "\u2212": "\uff0d",
                   "\u2153": " 1/3"}

SERIAL_REGION_ORDER = ["USA", "CAN", "JPN", "EUR", "EUU", "UKV", "NOE", "FRA", "FAH",
                       "ITA", "ESP", "HOL", "SCN", "AUS", "ASM", "HKG", "BRA"]


def format_title(c):
    if c.id in TITLE_OVERRIDES:
        return TITLE_OVERRIDES[c.id]
    regions = set(c.regions)
    if {"Australia", "Europe"} <= regions:
        regions.discard("Australia")
    words = [REGION_WORDS[r] for r in c.regions if r in regions]
    if c.langs:
        words.append("/".join(c.langs))
    if c.rev:
        words.append("Rev. " + "ABCDEFG"[c.rev - 1])
    if c.kind == "kiosk demo":
        words.append("Kiosk Demo")
    words += [e[0].upper() + e[1:] for e in c.extra]
    return c.base + (" (" + ", ".join(words) + ")" if words else "")


def format_serial(serial):
    """MAME's serial list in the table's style: one prefix, regions in parentheses."""
    parts = [re.sub(r"\s*\(.*\)$", "", p.strip()) for p in serial.split(",") if p.strip()]
    groups = collections.OrderedDict()
    for p in parts:
        m = re.fullmatch(r"(.*-[A-Z0-9]{4})-([A-Z]{3})", p)
        key, region = (m.group(1), m.group(2)) if m else (p, None)
        groups.setdefault(key, []).append(region)
    out = []
    for key, regions in groups.items():
        if None in regions:
            out.append(key)
            out += [key + "-" + r for r in regions if r is not None]
            continue
        regions = sorted(set(regions), key=lambda r: (SERIAL_REGION_ORDER.index(r)
                                                      if r in SERIAL_REGION_ORDER else 99, r))
        out.append(key + "-" + (regions[0] if len(regions) == 1 else "(" + ",".join(regions) + ")"))
    return ", ".join(out)


def clean_year(year):
    return year if re.fullmatch(r"199[6-9]|200[0-2]", year) else ""


def clean_publisher(publisher):
    return "" if publisher.startswith("<") else publisher


def resolve_save(c, d, notes):
    """Save type and size from the dump's setting and the board's chip list.

    The emulator's setting says what the game is run with and comes first: a
    board list may describe a development board, whose EEPROM socket the game
    never uses.  But a board listed down to its lockout chip without any save
    chip is direct evidence of no save memory, and wins over a setting that
    claims one.  Every disagreement is reported.
    """
    chip = c.save_from_chips()
    if d.save and chip and d.save != chip:
        if chip[1] == 0:
            notes.append("save of %s: board has no save chip, dump says %s; took the board's" % (c.desc, d.save))
            return chip
        notes.append("save of %s: board says %s, dump says %s; took the dump's" % (c.desc, chip, d.save))
    return d.save or chip


class Row:
    def __init__(self, c, d, save):
        self.cart, self.dump = c, d
        self.romSize = ROM_SIZE_FIXES.get(c.id, c.romsize)
        self.crc1, self.crc2 = d.crc1, d.crc2
        self.extra = c.romcrc
        self.serial = format_serial(c.serial)
        code = game_code(self.serial)
        self.gameCode = int.from_bytes(code.encode("ascii"), "big") if code else 0
        self.title = format_title(c)
        self.eepType, self.ramSize = save
        self.note = c.flash_note() if self.eepType == SAVE_FRAM else ""
        self.year = clean_year(c.year)
        self.publisher = clean_publisher(c.publisher)
        self.altName = c.alt

    def sort_key(self):
        return (self.title.casefold(), -self.romSize, self.crc1, self.crc2)


def build_rows(joined, notes):
    rows, unknown = [], []
    for c, d in joined:
        if c.romsize not in ROM_SIZES - {9448848}:
            notes.append("dropped %s: ROM size %d is a trimmed dump" % (c.desc, c.romsize))
            continue
        save = resolve_save(c, d, notes)
        if save is None:
            unknown.append((c, d))
        else:
            rows.append(Row(c, d, save))
    # Revisions of one cartridge share its game code and its board: a
    # revision that neither source describes takes the save of the others.
    by_code = collections.defaultdict(set)
    for r in rows:
        if game_code(r.cart.serial):
            by_code[game_code(r.cart.serial)].add((r.eepType, r.ramSize))
    for c, d in unknown:
        saves = by_code.get(game_code(c.serial), set())
        if len(saves) == 1:
            save = next(iter(saves))
            notes.append("save of %s: taken from the other revisions of %s" % (c.desc, game_code(c.serial)))
            rows.append(Row(c, d, save))
        else:
            notes.append("dropped %s: neither source names its save memory" % c.desc)
    rows.sort(key=Row.sort_key)
    return retail_first(rows, notes)


def retail_first(rows, notes):
    """Where a prototype or demo shares its header with a retail cartridge, the
    retail row moves up to stand first: the look-up reports the first row with
    a checksum pair, and a cartridge in a user's hands is nearly always retail.
    """
    seen = {}
    for r in list(rows):
        pair = (r.crc1, r.crc2)
        first = seen.setdefault(pair, r)
        if first is not r and first.cart.kind != "retail" and r.cart.kind == "retail" \
                and first.title != r.title:
            rows.remove(r)
            rows.insert(rows.index(first), r)
            seen[pair] = r
            notes.append("order: %s before %s (same header)" % (r.title, first.title))
    return rows


def c_string(text):
    for k, v in GBK_SUBSTITUTES.items():
        text = text.replace(k, v)
    data = text.encode("gbk")
    out = []
    for b in data:
        if b in (0x22, 0x5C):
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    text = "".join(out)
    # Keep "??" out of the source: it could start a trigraph.
    return '"' + text.replace("??", '?" "?') + '"'


def set_game_count(header_path, count):
    """Keeps GAME_COUNT in game_table.h equal to the number of rows written."""
    with open(header_path, encoding="utf-8") as f:
        text = f.read()
    new = re.sub(r"constexpr int GAME_COUNT = \d+;", "constexpr int GAME_COUNT = %d;" % count, text)
    if new != text:
        with open(header_path, "w", encoding="utf-8", newline="\n") as f:
            f.write(new)


def write_table(rows, path):
    lines = [
        "// Generated by tools/gametable/gen_game_table.py from mupen64plus.ini",
        "// (mupen64plus-data) and n64.xml (mame-data); do not edit by hand, see",
        "// tools/gametable/README.md.  Texts are GBK (code page 936) bytes.",
        "",
        '#include "game_table.h"',
        "",
        "#include <iterator>",
        "",
        "const GameRecord gameTable[] = {",
    ]
    for r in rows:
        lines.append("    {%d, 0x%08X, 0x%08X, 0x%08X, 0x%08X, 0, %s, %d, %d, %s, %s, %s, %s, %s}," % (
            r.romSize, r.crc1, r.crc2, r.extra, r.gameCode, c_string(r.title),
            r.eepType, r.ramSize, c_string(r.note), c_string(r.year),
            c_string(r.publisher), c_string(r.altName), c_string(r.serial)))
    lines.append("};")
    lines.append("")
    lines.append("static_assert(std::size(gameTable) == GAME_COUNT, \"GAME_COUNT must match the rows\");")
    lines.append("")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


def distribution(rows):
    saves = collections.Counter((r.eepType, r.ramSize) for r in rows)
    sizes = collections.Counter(r.romSize for r in rows)
    return saves, sizes


PLANNED_SAVES = {(0, 0): 640, (0, 32768): 73, (1, 512): 170, (1, 2048): 62, (2, 131072): 40}
PLANNED_SIZES = {262144: 7, 4194304: 23, 8388608: 205, 9448848: 1, 12582912: 265,
              16777216: 267, 20971520: 3, 33554432: 189, 41943040: 5, 67108864: 20}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--mupen", default=MUPEN_INI, help="mupen64plus.ini")
    ap.add_argument("--mame", default=MAME_XML, help="MAME's n64.xml")
    ap.add_argument("-o", "--output", help="the C++ source to write")
    ap.add_argument("--report", action="store_true", help="list every join decision")
    args = ap.parse_args()

    dumps = [Dump(s) for s in read_mupen(args.mupen) if "GoodName" in s and "CRC" in s]
    good = [d for d in dumps if d.usable()]
    share_header_saves(good)
    carts = [c for c in read_mame(args.mame) if c.kind != "gc"]
    joined, ambiguous, missing = join(good, carts)
    notes = []
    rows = build_rows(joined, notes)
    if args.output:
        write_table(rows, args.output)
        header = os.path.join(os.path.dirname(os.path.abspath(args.output)), "game_table.h")
        if os.path.exists(header):
            set_game_count(header, len(rows))

    print("dumps %d, good dumps %d, cartridges %d (without GameCube rips)" % (len(dumps), len(good), len(carts)))
    print("joined %d, ambiguous %d, no good dump %d, rows %d" % (len(joined), len(ambiguous), len(missing), len(rows)))
    saves, sizes = distribution(rows)
    print("save type/size: rows (planned)")
    for k in sorted(set(saves) | set(PLANNED_SAVES)):
        print("  %d %6d: %4d (%d)" % (k[0], k[1], saves.get(k, 0), PLANNED_SAVES.get(k, 0)))
    print("ROM size: rows (planned)")
    for k in sorted(set(sizes) | set(PLANNED_SIZES)):
        print("  %9d: %4d (%d)" % (k, sizes.get(k, 0), PLANNED_SIZES.get(k, 0)))
    if args.report:
        for n in notes:
            print("NOTE", n)
        for c, d in joined:
            letter = game_code(c.serial)[3:]
            if letter and d.code and letter not in SERIAL_COUNTRIES.get(d.code, ""):
                print("COUNTRY", c.desc, c.serial, "<-", d.name)
        for c, ds in ambiguous:
            print("AMBIGUOUS", c.desc, "<-", " | ".join(d.name for d in ds))
        for c in missing:
            print("NO DUMP", c.desc)
        used = {d.md5 for c, d in joined}
        for d in good:
            if d.md5 not in used:
                print("UNUSED", d.name)
        for r in rows:
            print("ROW %-60s %08X %08X %9d %d %6d %s" % (r.title, r.crc1, r.crc2, r.romSize, r.eepType, r.ramSize, r.dump.name))


if __name__ == "__main__":
    main()
