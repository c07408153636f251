"""The product texts as the program's own header defines them, so that the
checks compare the built file with the one source of truth."""
import pathlib
import re

HEADER = pathlib.Path(__file__).resolve().parents[2] / "src" / "product.h"


def product_text(name):
    match = re.search(rf'#define {name} "([^"]*)"', HEADER.read_text())
    if match is None:
        raise KeyError(name)
    return match.group(1)
