"""Builds the extension zefseg._zefseg with the project's CMake.

    python3 -m pip install --no-build-isolation ./python

CMake configures python/ on its own against the library's source tree (the
parent folder, or $ZEFSEG_SOURCE_DIR), compiles the library, the tool's page
pipeline (tools/pipeline.cmake: reading, preparing and describing pages,
which zefseg.analyse and zefseg.batch run) and the extension, and the
extension is copied into the package.  Nothing is downloaded: CMake, g++,
pybind11, the Python headers and the pipeline's libraries come from the
system (Debian: cmake g++ pkg-config pybind11-dev python3-dev
libleptonica-dev libpoppler-cpp-dev libpoppler-private-dev
nlohmann-json3-dev libpugixml-dev).
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        source = Path(os.environ.get("ZEFSEG_SOURCE_DIR", HERE.parent)).resolve()
        if not (source / "include" / "zefseg32.h").exists():
            raise RuntimeError(f"the zefseg32 sources are not in {source}; "
                               "set ZEFSEG_SOURCE_DIR to the project's folder")
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        jobs = str(min(8, os.cpu_count() or 1))
        subprocess.run(["cmake", "-S", str(HERE), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release",
                        f"-DZEFSEG_SOURCE_DIR={source}",
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        "-DZEFSEG_PYTHON_TESTS=OFF"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_zefseg", "-j", jobs],
                       check=True)
        built = list((build / "zefseg").glob("_zefseg*.so"))
        if len(built) != 1:
            raise RuntimeError(f"expected one built extension in {build / 'zefseg'}, found {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(ext_modules=[CMakeExtension("zefseg._zefseg")], cmdclass={"build_ext": CMakeBuild})
