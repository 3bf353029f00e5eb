"""Reads a built tobik.scr and checks its identity: version information,
icons, pointer cursor, string table, and that it needs only system DLLs."""
import struct
import sys
import unittest

import pefile

SCR = sys.argv.pop(1)

RT_CURSOR, RT_ICON, RT_STRING, RT_GROUP_CURSOR, RT_VERSION, RT_GROUP_ICON = 1, 3, 6, 12, 16, 14

STRINGS = {
    "FileVersion": "1.00.0010",
    "ProductVersion": "1.00.0010",
    "FileDescription": "tobik.scr",
    "InternalName": "tobik",
    "OriginalFilename": "tobik.scr",
    "ProductName": "tobik.",
    "Comments": "Tobik is here to save your screen.",
}

# DLLs that every Windows system has; anything else would have to be shipped
# beside the file.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "oleaut32.dll",
    "msvcrt.dll", "advapi32.dll", "shell32.dll", "windowscodecs.dll",
}


class TobikScr(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(SCR)

    def resources(self, type_id):
        """{resource id: [(language, bytes)]} of one resource type."""
        out = {}
        for t in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if t.id != type_id:
                continue
            for r in t.directory.entries:
                for lang in r.directory.entries:
                    rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                    out.setdefault(r.id, []).append((lang.id, self.pe.get_data(rva, size)))
        return out

    def resource(self, type_id, res_id):
        entries = self.resources(type_id)[res_id]
        self.assertEqual(len(entries), 1)
        return entries[0][1]

    def test_is_a_64_bit_gui_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x8664)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, 2)  # Windows GUI

    def test_version_numbers(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0x0000000A))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS),
                         (0x00010000, 0x0000000A))

    def test_version_strings_and_translation(self):
        tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                tables += info.StringTable
            elif info.Key == b"VarFileInfo":
                translations += [v.entry for v in info.Var]
        self.assertEqual([t.LangID.upper() for t in tables], [b"040904B0"])
        got = {k.decode(): v.decode() for k, v in tables[0].entries.items()}
        self.assertEqual(got, STRINGS)
        self.assertEqual(translations, [{b"Translation": "0x0409 0x04b0"}])

    def test_every_resource_is_us_english(self):
        for t in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for r in t.directory.entries:
                for lang in r.directory.entries:
                    self.assertEqual(lang.id, 0x0409, (t.id, r.id))

    def test_file_icon_is_one_32x32_image_of_256_colours(self):
        groups = self.resources(RT_GROUP_ICON)
        first = self.resource(RT_GROUP_ICON, min(groups))
        _, kind, count = struct.unpack_from("<HHH", first)
        self.assertEqual((kind, count), (1, 1))
        width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from(
            "<BBBBHHIH", first, 6)
        self.assertEqual((width, height, bits), (32, 32, 8))
        image = self.resource(RT_ICON, icon_id)
        self.assertEqual(len(image), size)
        header = struct.unpack_from("<IiiHH", image)
        self.assertEqual(header, (40, 32, 64, 1, 8))  # the DIB's height counts the mask

    def test_pointer_cursor_is_blank_at_32x32_and_has_a_48x48_image(self):
        group = self.resource(RT_GROUP_CURSOR, 2)
        _, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual(kind, 2)
        images = {}
        for i in range(count):
            # windres writes 1 for every entry's bit count: read the depth
            # from the image itself.
            width, height, _, _, size, cursor_id = struct.unpack_from("<HHHHIH", group, 6 + 14 * i)
            data = self.resource(RT_CURSOR, cursor_id)
            self.assertEqual(len(data), size)
            dib = data[4:]  # after the hot spot
            header_size, dib_width, dib_height, _, bits = struct.unpack_from("<IiiHH", dib)
            self.assertEqual((dib_width, dib_height), (width, height))
            images[(width, height // 2, bits)] = dib
        self.assertEqual(sorted(images), [(32, 32, 4), (48, 48, 8)])

        dib = images[(32, 32, 4)]
        header_size = struct.unpack_from("<I", dib)[0]
        colours = dib[header_size + 16 * 4:]
        xor, mask = colours[:32 * 16], colours[32 * 16:32 * 16 + 32 * 4]
        self.assertEqual(xor, bytes(len(xor)), "colour bits must be zero")
        self.assertEqual(mask, b"\xff" * len(mask), "every pixel must be masked out")

    def test_string_1_is_the_name_in_the_settings(self):
        block = self.resource(RT_STRING, 1)  # strings 0 to 15
        strings, at = [], 0
        for _ in range(16):
            (length,) = struct.unpack_from("<H", block, at)
            strings.append(block[at + 2:at + 2 + 2 * length].decode("utf-16-le"))
            at += 2 + 2 * length
        self.assertEqual(strings[1], "tobik")

    def test_imports_only_system_dlls(self):
        dlls = {e.dll.decode().lower() for e in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertIn("user32.dll", dlls)
        self.assertLessEqual(dlls, SYSTEM_DLLS)
        self.assertFalse(hasattr(self.pe, "DIRECTORY_ENTRY_DELAY_IMPORT"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
