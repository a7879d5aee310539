#!/usr/bin/env python3
"""Writes sundrel-cli's man page and bash completion from the program's own --help output.

Both come from the built program rather than from a second copy of its option table, so
that neither can describe an option the program does not have:

    gen-cli-docs.py SUNDREL_CLI RELEASE_DATE MAN_OUT COMPLETION_OUT
"""
import os
import re
import subprocess
import sys

OPTION_LINE = re.compile(
    r"^  (?:(?P<short>-\w), )?\s*(?P<long>--[\w-]+)(?: (?P<arg>\S+))?(?:\s{2,}(?P<text>\S.*))?$")
CONTINUATION = re.compile(r"^\s{8,}(?P<text>\S.*)$")
COMMAND_LINE = re.compile(r"^  (?P<name>[a-z][\w-]*)\s{2,}(?P<text>\S.*)$")


def run(program, *args):
    env = dict(os.environ, LC_ALL="C")
    result = subprocess.run([program, *args], capture_output=True, text=True, env=env,
                            check=True)
    return result.stdout


def sections(help_text):
    """Splits a help text into (title, lines) blocks at its 'Title:' lines."""
    blocks, title, lines = [], "", []
    for line in help_text.splitlines():
        if re.match(r"^[A-Z][\w ]*:$", line):
            blocks.append((title, lines))
            title, lines = line[:-1], []
        else:
            lines.append(line)
    blocks.append((title, lines))
    return blocks


def parse_options(lines):
    options = []
    for line in lines:
        match = OPTION_LINE.match(line)
        if match:
            options.append(dict(short=match["short"], long=match["long"], arg=match["arg"],
                                text=match["text"] or ""))
            continue
        match = CONTINUATION.match(line)
        if match and options:
            joiner = " " if options[-1]["text"] else ""
            options[-1]["text"] += joiner + match["text"]
    return options


def parse_help(help_text):
    parsed = {"usage": "", "summary": "", "commands": [], "options": [], "global": [],
              "footer": []}
    for title, lines in sections(help_text):
        if title == "":
            body = [l for l in lines if l.strip()]
            parsed["usage"] = body[0].removeprefix("Usage: ") if body else ""
            parsed["summary"] = " ".join(body[1:])
        elif title == "Commands":
            parsed["commands"] = [COMMAND_LINE.match(l).groupdict() for l in lines
                                  if COMMAND_LINE.match(l)]
        elif title == "Options":
            parsed["options"] = parse_options(lines)
        elif title == "Global options":
            parsed["global"] = parse_options(lines)
            parsed["footer"] = [l for l in lines if l.strip() and not l.startswith(" ")]
    return parsed


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def roff_option(option):
    head = ""
    if option["short"]:
        head += "\\fB" + roff(option["short"]) + "\\fR, "
    head += "\\fB" + roff(option["long"]) + "\\fR"
    if option["arg"]:
        head += " \\fI" + roff(option["arg"]) + "\\fR"
    return [".TP", head, roff(option["text"])]


def settings_keys(program):
    """(section, key, default) for every Config.ini key, as 'settings --list' prints them."""
    keys, section = [], ""
    for line in run(program, "--no-config", "settings", "--list").splitlines():
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif "=" in line:
            key, value = line.split("=", 1)
            keys.append((section, key, value))
    return keys


def man_page(date, version, general, commands, keys):
    out = [
        '.\\" Generated from the output of sundrel-cli --help; do not edit.',
        f'.TH SUNDREL\\-CLI 1 "{date}" "Sundrel {roff(version)}" "User Commands"',
        ".SH NAME",
        "sundrel\\-cli \\- cut and join MPEG audio files from the command line",
        ".SH SYNOPSIS",
        ".B sundrel\\-cli",
        "[\\fIGLOBAL OPTIONS\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR] \\fIPATH\\fR...",
        ".SH DESCRIPTION",
        roff(general["summary"]),
        ".PP",
        "The PATHs are loaded as the file list of",
        ".BR sundrel (1)",
        "loads them: files, folders and cue sheets. The settings of Config.ini apply, then any",
        "\\fB\\-\\-set\\fR \\fIKEY\\fR=\\fIVALUE\\fR.",
        "Run \\fBsundrel\\-cli\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR for a command's options.",
        ".SH COMMANDS",
    ]
    for command in general["commands"]:
        out += [".TP", "\\fB" + roff(command["name"]) + "\\fR", roff(command["text"]) + "."]
    out.append(".SH GLOBAL OPTIONS")
    for option in general["global"]:
        out += roff_option(option)
    for name, parsed in commands:
        out += [".SS " + roff(name),
                "\\fBsundrel\\-cli\\fR " + roff(parsed["usage"].split(" ", 1)[1]).replace(
                    "[GLOBAL OPTIONS]", "[\\fIGLOBAL OPTIONS\\fR]"),
                ".PP", roff(parsed["summary"][:1].upper() + parsed["summary"][1:])]
        for option in parsed["options"]:
            out += roff_option(option)
    out += [".SH SETTINGS",
            "The keys that \\fB\\-\\-set\\fR, \\fB\\-\\-get\\fR and Config.ini accept, by section,",
            "with their defaults:"]
    section = None
    for key_section, key, value in keys:
        if key_section != section:
            section = key_section
            out += [".TP", "\\fB[" + roff(section) + "]\\fR"]
            out.append(".br")
        out += [roff(key) + "=" + roff(value), ".br"]
    if out[-1] == ".br":
        out.pop()
    out += [".SH EXIT STATUS"]
    footer_lines = general["footer"]
    first = next((i for i, l in enumerate(footer_lines) if l.startswith("Exit status:")), None)
    if first is None:
        sys.exit("gen-cli-docs: no exit status in sundrel-cli --help")
    footer = " ".join(footer_lines[first:]).removeprefix("Exit status: ")
    for part in footer.split(";"):
        part = part.strip().rstrip(".")
        if part:
            code, _, text = part.partition(" ")
            out += [".TP", "\\fB" + roff(code) + "\\fR", roff(text)]
    out += [".SH FILES",
            ".TP", "\\fI$XDG_CONFIG_HOME/Sundrel/Config.ini\\fR",
            "The settings, shared with \\fBsundrel\\fR (default folder \\fI~/.config/Sundrel\\fR).",
            ".TP", "\\fI$XDG_CONFIG_HOME/Sundrel/Cutter Pattern.ini\\fR",
            "The list of output name patterns.",
            ".SH SEE ALSO",
            ".BR sundrel (1),",
            ".BR lame (1)",
            ".PP",
            "The user manual: \\fI/usr/share/doc/sundrel/manual.html\\fR"]
    return "\n".join(out) + "\n"


def bash_words(words):
    return " ".join(sorted(set(words)))


def completion(general, commands, keys):
    """A bash completion function: commands, each command's options, the values of options
    whose argument is a list of choices, setting keys after --set/--get, and files."""
    global_words = [o["long"] for o in general["global"]] + [
        o["short"] for o in general["global"] if o["short"]]
    cases, value_cases = [], {}
    for name, parsed in commands:
        words = [o["long"] for o in parsed["options"]] + [
            o["short"] for o in parsed["options"] if o["short"]]
        cases.append(f"    {name}) options='{bash_words(words)}' ;;")
        for option in parsed["options"]:
            arg = option["arg"] or ""
            choices = None
            if re.fullmatch(r"[\w+-]+(\|[\w+-]+)+", arg):
                choices = arg.split("|")
            elif arg == "KIND":
                text = option["text"].replace(" or ", ", ")
                choices = [c.strip() for c in text.split(",") if c.strip()]
            elif arg in ("DIR",):
                choices = ["@dirs"]
            elif arg in ("FILE",):
                choices = ["@files"]
            elif arg:
                choices = ["@none"]
            if choices is not None:
                value_cases[option["long"]] = choices
                if option["short"]:
                    value_cases[option["short"]] = choices
    for option in general["global"]:
        if option["arg"] == "DIR":
            value_cases[option["long"]] = ["@dirs"]
    value_cases["--set"] = ["@set"]
    value_cases["--get"] = ["@keys"]
    value_lines = []
    for option, choices in sorted(value_cases.items()):
        if choices == ["@dirs"]:
            action = "_sundrel_cli_files -d"
        elif choices == ["@files"]:
            action = "_sundrel_cli_files"
        elif choices == ["@set"]:
            action = 'compopt -o nospace 2>/dev/null; COMPREPLY=($(compgen -S = -W "$keys" -- "$cur"))'
        elif choices == ["@keys"]:
            action = 'COMPREPLY=($(compgen -W "$keys" -- "$cur"))'
        elif choices == ["@none"]:
            action = ":"
        else:
            action = f"COMPREPLY=($(compgen -W '{bash_words(choices)}' -- \"$cur\"))"
        value_lines.append(f"    {option}) {action}; return ;;")
    key_words = bash_words(key for _, key, _ in keys)
    command_words = bash_words(c["name"] for c in general["commands"])
    return f"""# bash completion for sundrel-cli; generated from its --help output, do not edit.

_sundrel_cli_files() {{
  local IFS=$'\\n'
  if [ "$1" = -d ]; then
    COMPREPLY=($(compgen -d -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
  compopt -o filenames 2>/dev/null
}}

_sundrel_cli() {{
  local cur prev command="" i options
  cur=${{COMP_WORDS[COMP_CWORD]}}
  prev=${{COMP_WORDS[COMP_CWORD-1]}}
  local keys='{key_words}'
  local commands='{command_words}'
  local global='{bash_words(global_words)}'

  for ((i = 1; i < COMP_CWORD; i++)); do
    case " $commands " in
      *" ${{COMP_WORDS[i]}} "*) command=${{COMP_WORDS[i]}}; break ;;
    esac
  done

  case "$prev" in
{chr(10).join(value_lines)}
  esac

  if [ -z "$command" ]; then
    if [[ "$cur" == -* ]]; then
      COMPREPLY=($(compgen -W "$global" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
    return
  fi

  options=''
  case "$command" in
{chr(10).join(cases)}
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
  else
    _sundrel_cli_files
  fi
}}
complete -F _sundrel_cli sundrel-cli
"""


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    program, date, man_out, completion_out = sys.argv[1:]
    general = parse_help(run(program, "--help"))
    if not general["commands"]:
        sys.exit("gen-cli-docs: no commands found in sundrel-cli --help")
    commands = [(c["name"], parse_help(run(program, c["name"], "--help")))
                for c in general["commands"]]
    version = run(program, "--version").split()[-1]
    keys = settings_keys(program)
    with open(man_out, "w", encoding="utf-8") as f:
        f.write(man_page(date, version, general, commands, keys))
    with open(completion_out, "w", encoding="utf-8") as f:
        f.write(completion(general, commands, keys))


if __name__ == "__main__":
    main()
