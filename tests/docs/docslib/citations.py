"""What the documents cite of the repository: paths, links, scripts and their
options, environment variables and suite names. Each cited thing must exist,
so that a renamed file, option, variable or suite fails the check."""
import re

from . import markdown

PLACEHOLDER = re.compile(r"[<>*…{}$%]|\.\.\.")
SCRIPT = re.compile(r"(?<![\w/.-])(scripts/[\w.-]+)")
OPTION = re.compile(r"^(--?[A-Za-z][\w-]*)")
LONG_OR_SHORT = re.compile(r"^(--[a-z][\w-]*|-[A-Za-z])$")
VARIABLE = re.compile(r"\bTAVOLINIX_[A-Z0-9_]*[A-Z0-9](_\*)?")
SUITE_NAMED = re.compile(r"\bsuites? `([^`]+)`")
TEST_REGEX = re.compile(r"scripts/test -R '?([^'\s`]+)'?")


def word_in(word: str, texts) -> bool:
    pattern = re.compile(rf"(?<![\w-]){re.escape(word)}(?![\w-])")
    return any(pattern.search(text) for text in texts)


class Repository:
    """What the checks compare the documents with. `files` maps a path
    relative to the root to its text (None for a folder), `accepts` a script
    to the texts of what reads its options (itself and the programs it hands
    its arguments to), `sources` the texts where a variable may be read, and
    `suites` the suite names of tests/suites.txt."""

    def __init__(self, files: dict, accepts: dict, sources: list, suites: list):
        self.files, self.accepts, self.sources, self.suites = files, accepts, sources, suites
        self.roots = {path.split("/", 1)[0] for path in files}

    def exists(self, path: str) -> bool:
        path = path.rstrip("/")
        return path in self.files or any(name.startswith(path + "/") for name in self.files)


def cited_path(token: str, repository: Repository):
    """The repository path TOKEN names, or None when it names none: a path
    cut from its line number and trailing punctuation."""
    token = token.lstrip("(['\"").rstrip(")],;.'\"")
    token = re.sub(r":\d+$", "", token)
    if PLACEHOLDER.search(token) or "/" not in token and token not in repository.files:
        return None
    # What the build makes (build/, dist/) is no root of the repository.
    if token.split("/", 1)[0] not in repository.roots:
        return None
    return token


def path_problems(name: str, text: str, repository: Repository) -> list:
    problems = []
    for snippet in markdown.code_snippets(text):
        for token in snippet.split():
            path = cited_path(token, repository)
            if path and not repository.exists(path):
                problems.append(f"{name} cites {path}, which the repository does not hold")
    return problems


def link_problems(name: str, text: str, repository: Repository) -> list:
    """Relative links: the file must exist, and a fragment must be one of
    its headings."""
    problems = []
    folder = name.rsplit("/", 1)[0] if "/" in name else ""
    for target in markdown.links(text):
        if re.match(r"[a-z]+:", target):
            continue
        file, _, fragment = target.partition("#")
        path = normalized(f"{folder}/{file}" if folder and file else file or name)
        if not repository.exists(path):
            problems.append(f"{name} links to {target}, which the repository does not hold")
        elif fragment and path.endswith(".md") and fragment not in markdown.anchors(repository.files[path] or ""):
            problems.append(f"{name} links to {target}, a section {path} does not have")
    return problems


def normalized(path: str) -> str:
    parts = []
    for part in path.split("/"):
        if part == "..":
            if parts:
                parts.pop()
        elif part not in ("", "."):
            parts.append(part)
    return "/".join(parts)


def option_problems(name: str, text: str, repository: Repository) -> list:
    """A script's options and its command word, where a snippet gives them
    after the script's name, must be read by the script or by what it hands
    its arguments to; an option quoted on its own must be read by one of the
    scripts its section cites."""
    problems = []
    for heading, body in markdown.sections(text):
        scripts_here = set()
        for snippet in markdown.code_snippets(body):
            for match in SCRIPT.finditer(snippet):
                script = match.group(1)
                scripts_here.add(script)
                problems += [f"{name} ({heading or 'top'}): `{snippet}`: {problem}"
                             for problem in script_call_problems(script, snippet[match.end():], repository)]
        for snippet in markdown.code_snippets(body):
            if SCRIPT.search(snippet) or not LONG_OR_SHORT.match(snippet.split()[0]):
                continue
            option = snippet.split()[0]
            texts = [t for script in scripts_here for t in repository.accepts.get(script, [])]
            if scripts_here and not word_in(option, texts):
                problems.append(f"{name} ({heading or 'top'}): `{option}` is read by none of "
                                f"{', '.join(sorted(scripts_here))}")
    return problems


def script_call_problems(script: str, rest: str, repository: Repository) -> list:
    texts = repository.accepts.get(script)
    if texts is None:
        return []  # a script that does not exist: the path check names it
    problems = []
    # The script's own arguments: without command substitutions, up to the
    # end of its command.
    while re.search(r"\$\([^()]*\)", rest):
        rest = re.sub(r"\$\([^()]*\)", "ARGUMENT", rest)
    words = re.split(r"\||;|&&|>", rest)[0].split()
    if words and re.fullmatch(r"[a-z][a-z-]*", words[0]) and not word_in(words[0], texts):
        problems.append(f"{script} has no command {words[0]}")
    for word in words:
        option = OPTION.match(word.strip("[]"))
        if option and LONG_OR_SHORT.match(option.group(1)) and not word_in(option.group(1), texts):
            problems.append(f"{script} reads no option {option.group(1)}")
    return problems


def variable_problems(name: str, text: str, repository: Repository) -> list:
    problems = []
    for match in VARIABLE.finditer(text):
        variable = match.group(0)
        read = re.compile(re.escape(variable[:-1]) if variable.endswith("*")
                          else re.escape(variable) + r"(?![A-Z0-9_])")
        if not any(read.search(source) for source in repository.sources):
            problems.append(f"{name} cites {variable}, which no source reads")
    return problems


def suite_problems(name: str, text: str, repository: Repository) -> list:
    problems = []
    for pattern in SUITE_NAMED.findall(text) + TEST_REGEX.findall(text):
        if re.fullmatch(r"[A-Z_]+", pattern):
            continue  # a placeholder
        try:
            regex = re.compile(pattern)
        except re.error:
            problems.append(f"{name} names the suites {pattern!r}, which is no regular expression")
            continue
        if not any(regex.search(suite) for suite in repository.suites):
            problems.append(f"{name} names the suite {pattern}, which tests/suites.txt does not list")
    return problems


def problems(documents: dict, repository: Repository) -> list:
    """Everything the documents {path: text} cite that is not there."""
    found = []
    for name, text in sorted(documents.items()):
        found += path_problems(name, text, repository)
        found += link_problems(name, text, repository)
        found += option_problems(name, text, repository)
        found += variable_problems(name, text, repository)
        found += suite_problems(name, text, repository)
    return found
