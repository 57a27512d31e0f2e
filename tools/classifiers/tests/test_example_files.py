"""Reading the cutter's example files: the fields of a good file, and a clear refusal of every malformed one."""

import os
import shutil
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from example_files import ExampleFileError, ExampleSet  # noqa: E402
from synthetic_examples import record, write_files  # noqa: E402

PICTURE = bytes(range(256)) * 3 + bytes(range(73))  # 841 bytes, each position telling where it came from


class ExampleFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def test_good_file_fields_and_pictures(self):
        write_files(self.folder, [record(3, 5, 1, -1, 2, (10, -3, 40, 31), PICTURE, origin=1),
                                  record(20, 0, 0, 171, 0)], pages=3)
        examples = ExampleSet(self.folder)
        self.assertEqual(examples.pages[2], ("page-02", "/pages/page-02.tif"))
        first, second = examples.examples
        self.assertEqual((first.net, first.source, first.split, first.origin, first.class_id, first.page,
                          first.box), (3, 5, 1, 1, -1, 2, (10, -3, 40, 31)))
        self.assertEqual(bytes(examples.picture(0)), PICTURE)
        self.assertEqual((second.index, second.net, second.class_id), (1, 20, 171))
        self.assertEqual([e.index for e in examples.of_net(20, split=0)], [1])

    def test_empty_example_list_is_read(self):
        write_files(self.folder, [])
        self.assertEqual(ExampleSet(self.folder).examples, [])

    def test_malformed_files_are_refused_with_the_reason(self):
        good = record(1, 0, 0, 15, 0)
        header = b"QNEX" + struct.pack("<I", 1)
        cases = [
            # (examples.bin bytes, text the error names)
            (b"", "shorter than the 8-byte header"),
            (b"QNEX\x01", "shorter than the 8-byte header"),
            (b"QLEX" + struct.pack("<I", 1) + good, "not an examples file"),
            (header + good[:-1], "announces 1 records (880 bytes) but the file has 879 bytes (0 whole"),
            (header + good + good, "announces 1 records"),
            (header + record(21, 0, 0, 15, 0), "record 0: net 21"),
            (header + record(1, 6, 0, 15, 0), "record 0: source 6"),
            (header + record(1, 0, 2, 15, 0), "record 0: split 2"),
            (header + record(1, 0, 0, 15, 0, origin=2), "record 0: origin 2"),
            (header + record(1, 0, 0, 16, 0), "record 0: class 16, which DotNet does not have"),
            (header + record(0, 0, 0, 171, 0), "record 0: class 171, which AllNet does not have"),
            (header + record(1, 0, 0, 15, 12), "record 0: page 12, but pages.txt lists 12"),
            (header + good[:-1] + b"\x01", "record 0: padding that is not zero"),
        ]
        for data, reason in cases:
            with self.subTest(reason):
                write_files(self.folder, [])
                with open(os.path.join(self.folder, "examples.bin"), "wb") as stream:
                    stream.write(data)
                with self.assertRaises(ExampleFileError) as raised:
                    ExampleSet(self.folder)
                self.assertIn("examples.bin", str(raised.exception))
                self.assertIn(reason, str(raised.exception))

    def test_missing_or_malformed_pages_list(self):
        with self.assertRaisesRegex(ExampleFileError, "pages.txt: cannot be read"):
            ExampleSet(self.folder)
        write_files(self.folder, [])
        with open(os.path.join(self.folder, "pages.txt"), "w", encoding="utf-8") as stream:
            stream.write("page-00\t/a.tif\npage-01 /b.tif\n")
        with self.assertRaisesRegex(ExampleFileError, r"pages.txt:2: expected"):
            ExampleSet(self.folder)
        os.unlink(os.path.join(self.folder, "pages.txt"))
        with open(os.path.join(self.folder, "pages.txt"), "w", encoding="utf-8") as stream:
            stream.write("page-00\t/a.tif\n")
        os.unlink(os.path.join(self.folder, "examples.bin"))
        with self.assertRaisesRegex(ExampleFileError, "examples.bin: cannot be read"):
            ExampleSet(self.folder)


if __name__ == "__main__":
    unittest.main()
