"""The layer check on a small library compiled here: folders as units, what
a lower folder may not do, and the plain file-by-file check beside it."""

import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_layers  # noqa: E402

# The low folder's two files use each other; the high folder uses the low one.
SOURCES = {
    "low/a.h": "int LowA();\nint LowD();\n",
    "low/a.cpp": '#include "low/a.h"\nint LowA() { return 1; }\nint LowCallsD() { return LowD(); }\n',
    "low/d.cpp": '#include "low/a.h"\nint LowD() { return LowA() + 1; }\n',
    "high/b.h": "int HighB();\n",
    "high/b.cpp": '#include "high/b.h"\n#include "low/a.h"\nint HighB() { return LowA(); }\n',
    "other/a.cpp": "int OtherA() { return 2; }\n",
}


class LayerCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp()
        for name, text in SOURCES.items():
            cls.write(name, text)
        # Each object named as CMake names it (stem.cpp.o).
        for source in [name for name in SOURCES if name.endswith(".cpp")]:
            path = os.path.join(cls.root, source)
            subprocess.run(["c++", "-c", "-I", cls.root, path, "-o", path + ".o"], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    @classmethod
    def write(cls, name, text):
        path = os.path.join(cls.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def setUp(self):
        self.addCleanup(setattr, check_layers, "ROOT", check_layers.ROOT)
        check_layers.ROOT = self.root

    def library(self, *sources, name="libfixture.a"):
        lib = os.path.join(self.root, name)
        if os.path.exists(lib):
            os.remove(lib)
        subprocess.run(["ar", "rcs", lib] + [os.path.join(self.root, s + ".o") for s in sources], check=True)
        return lib

    def batch(self, name, *sources):
        """A batch of the unity build: the file CMake writes, which includes
        the sources, and its object, named as CMake names it."""
        unity = os.path.join("CMakeFiles", "fixture.dir", "Unity", f"unity_{name}_cxx.cxx")
        self.write(unity, "".join(f'#include "{os.path.join(self.root, s)}"\n' for s in sources))
        path = os.path.join(self.root, unity)
        subprocess.run(["c++", "-c", "-I", self.root, path, "-o", path + ".o"], check=True)
        return unity

    def check(self, *arguments):
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            code = check_layers.main(list(arguments))
        return code, out.getvalue()

    def test_folders_as_units(self):
        lib = self.library("low/a.cpp", "low/d.cpp", "high/b.cpp")
        cases = [
            # (folders, expected exit code, texts the report holds)
            ("low|high", 0, ["0 cycles, 0 uses from below"]),
            (
                "high|low",
                1,
                [
                    "libfixture.a: high reaches up to low:",
                    "libfixture.a[b.cpp.o] uses libfixture.a[a.cpp.o]: LowA()",
                    "high/b.cpp: #include low/a.h",
                    "0 cycles, 2 uses from below",
                ],
            ),
        ]
        for folders, expected, texts in cases:
            with self.subTest(folders=folders):
                code, report = self.check(f"{lib}={folders}")
                self.assertEqual(expected, code, report)
                for text in texts:
                    self.assertIn(text, report)

    def test_files_of_one_folder_may_use_each_other_only_as_a_unit(self):
        lib = self.library("low/a.cpp", "low/d.cpp", "high/b.cpp")
        code, report = self.check(f"{lib}=low,high")
        self.assertEqual(1, code, report)
        self.assertIn("cycle between libfixture.a[a.cpp.o], libfixture.a[d.cpp.o]", report)

    def test_a_header_without_source_that_includes_upward_is_seen(self):
        self.write("low/c.h", '#include "high/b.h"\n')
        self.addCleanup(os.remove, os.path.join(self.root, "low/c.h"))
        lib = self.library("low/a.cpp", "low/d.cpp", "high/b.cpp")
        code, report = self.check(f"{lib}=low|high")
        self.assertEqual(1, code, report)
        self.assertIn("low reaches up to high:\n  low/c.h: #include high/b.h", report)
        self.assertIn("cycle between folders high, low", report)

    def test_forbidden_includes_under_a_folder(self):
        # Below "low" (a subfolder too), a header of "high" is named; a
        # test folder may name it.
        self.write("low/deep/e.h", '#include "high/b.h"\n#include "low/a.h"\n')
        self.write("low/tests/t.cpp", '#include "high/b.h"\n')
        for name in ("low/deep/e.h", "low/tests/t.cpp"):
            self.addCleanup(os.remove, os.path.join(self.root, name))
        lib = self.library("low/a.cpp", "low/d.cpp", "high/b.cpp")
        cases = [
            # (arguments, expected exit code, texts the report holds, texts it does not)
            (["--forbid", "low=high,other"], 1, ["low/deep/e.h: #include high/b.h", "1 forbidden includes"],
             ["t.cpp"]),
            (["--forbid=low=other", f"{lib}=low|high"], 0, ["0 uses from below, 0 forbidden includes"], []),
            (["--forbid", "high=low"], 1, ["high/b.cpp: #include low/a.h"], []),
            (["--forbid", "nowhere=high"], 1, ["no folder nowhere"], []),
            (["--forbid", "low"], 2, ["give FOLDER=DIR"], []),
        ]
        for arguments, expected, texts, absent in cases:
            with self.subTest(arguments=arguments):
                code, report = self.check(*arguments)
                self.assertEqual(expected, code, report)
                for text in texts:
                    self.assertIn(text, report)
                for text in absent:
                    self.assertNotIn(text, report)

    def test_a_unity_batch_stands_for_the_sources_it_includes(self):
        low = self.batch("fixture_0", "low/a.cpp", "low/d.cpp")
        mixed = self.batch("fixture_1", "low/a.cpp", "other/a.cpp")
        self.addCleanup(shutil.rmtree, os.path.join(self.root, "CMakeFiles"))
        batch = "libfixture.a[unity_fixture_0_cxx.cxx.o]"
        cases = [
            # (libraries: (name, objects' sources, folders), expected exit code, texts the report holds)
            ([("libfixture.a", [low, "high/b.cpp"], "low|high")], 0, ["0 cycles, 0 uses from below"]),
            (
                [("libfixture.a", [low, "high/b.cpp"], "high|low")],
                1,
                [f"libfixture.a[b.cpp.o] uses {batch}: LowA()", "high/b.cpp: #include low/a.h"],
            ),
            # Across libraries the batch's sources are read for includes.
            (
                [("libhigh.a", ["high/b.cpp"], "high"), ("libfixture.a", [low], "low")],
                1,
                [f"libhigh.a[b.cpp.o] reaches up to {batch}: #include low/a.h; LowA()"],
            ),
            ([("libfixture.a", [mixed], "low|other")], 1, ["its source lies in more than one of the folders"]),
            ([("libfixture.a", [low], "high|other")], 1, ["its source lies in none of the folders"]),
        ]
        for libraries, expected, texts in cases:
            with self.subTest(libraries=libraries):
                arguments = [f"{self.library(*sources, name=name)}={folders}" for name, sources, folders in libraries]
                code, report = self.check(*arguments)
                self.assertEqual(expected, code, report)
                for text in texts:
                    self.assertIn(text, report)

    def test_refused_layouts_and_arguments(self):
        cases = [
            # (libraries' sources, folders, expected exit code, text)
            (["low/a.cpp", "other/a.cpp"], "low|other", 1, "libfixture.a[a.cpp.o]: two objects of that name"),
            (["low/a.cpp"], "high|nowhere", 1, "its source lies in none of the folders high|nowhere"),
            (["low/a.cpp"], "low|other", 1, "its source lies in more than one of the folders low|other"),
            (["low/a.cpp"], "low|low", 2, "each folder is named once"),
            (["low/a.cpp"], "low||high", 2, "each folder is named once"),
        ]
        for sources, folders, expected, text in cases:
            with self.subTest(folders=folders):
                code, report = self.check(f"{self.library(*sources)}={folders}")
                self.assertEqual(expected, code, report)
                self.assertIn(text, report)
        code, report = self.check(f"+{self.library('low/a.cpp')}=low|high")
        self.assertEqual(2, code)
        self.assertIn("exclude each other", report)


if __name__ == "__main__":
    unittest.main()
