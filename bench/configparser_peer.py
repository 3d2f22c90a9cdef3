"""Python's configparser doing what brevaki does in the benchmark scenarios, the way a script would.

  configparser_peer.py get FILE SECTION KEY        print one value
  configparser_peer.py list FILE                   print every parameter as section.name=value
  configparser_peer.py set FILE SECTION KEY VALUE  set one value and write the file
  configparser_peer.py merge FILE < INPUT          read INI text and write the file with its values

An edit writes the file over itself with ConfigParser.write, as scripts do: it is not atomic and
drops every comment, so it does less than brevaki's edits, not more.
"""
import configparser
import itertools
import sys

# configparser refuses parameters before the first section header; the usual way to read such a file
# is a header line put in front of its text. Its own section keeps them apart, where "DEFAULT" would
# copy them into every section and lengthen the listing; the name is one the generator never writes.
GLOBALS = "top-level"


def load(path):
    # interpolation=None: a value is plain text, as every other reader takes it; the default
    # interpolation would expand "%(name)s" and fail on a lone "%" in every value read.
    # strict=False: a repeated section or name is taken as the last one, as the other readers do,
    # instead of failing the whole read.
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    with open(path, encoding="utf-8") as text:
        parser.read_file(itertools.chain([f"[{GLOBALS}]\n"], text), source=path)
    return parser


def save(parser, path):
    with open(path, "w", encoding="utf-8") as text:
        parser.write(text)


def main(argv):
    match argv:
        case ["get", path, section, key]:
            print(load(path).get(section, key))
        case ["list", path]:
            parser = load(path)
            write = sys.stdout.write
            for section in parser.sections():
                for key, value in parser.items(section):
                    write(f"{section}.{key}={value}\n")
        case ["set", path, section, key, value]:
            parser = load(path)
            if not parser.has_section(section):
                parser.add_section(section)
            parser.set(section, key, value)
            save(parser, path)
        case ["merge", path]:
            parser = load(path)
            parser.read_file(sys.stdin, source="<stdin>")
            save(parser, path)
        case _:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
