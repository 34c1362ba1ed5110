"""What the checks read of a Markdown document: its sections, code, links
and tables."""
import re

FENCE = re.compile(r"^```[a-z]*\n(.*?)^```", re.MULTILINE | re.DOTALL)
INLINE_CODE = re.compile(r"(?<!`)`([^`\n]+)`(?!`)")
LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^(#{1,6}) (.+)$", re.MULTILINE)


def sections(text: str) -> list:
    """[(heading, body)] in order; the text before the first heading has the
    heading ''."""
    found, start, heading = [], 0, ""
    for match in HEADING.finditer(text):
        found.append((heading, text[start:match.start()]))
        heading, start = match.group(2).strip(), match.end()
    found.append((heading, text[start:]))
    return found


def section(text: str, heading: str) -> str:
    """The body of the section with this heading, up to the next heading."""
    for name, body in sections(text):
        if name == heading:
            return body
    return ""


def code_snippets(text: str) -> list:
    """Each line of the fenced blocks and each inline code span."""
    snippets = []
    for block in FENCE.findall(text):
        snippets += [line.strip() for line in block.splitlines() if line.strip()]
    snippets += INLINE_CODE.findall(FENCE.sub("", text))
    return snippets


def links(text: str) -> list:
    return LINK.findall(FENCE.sub("", text))


def anchor(heading: str) -> str:
    """The fragment a heading is reached by, as GitHub makes it."""
    slug = re.sub(r"[^\w\- ]", "", heading.lower())
    return slug.replace(" ", "-")


def anchors(text: str) -> set:
    return {anchor(heading) for heading in (m.group(2).strip() for m in HEADING.finditer(FENCE.sub("", text)))}


def table(body: str) -> list:
    """The rows of the first table in BODY, each a list of cells without
    the header row and the rule below it."""
    rows = []
    for line in body.splitlines():
        if not line.startswith("|"):
            if rows:
                break
            continue
        rows.append([cell.strip() for cell in line.strip().strip("|").split("|")])
    return rows[2:]


def spans(cell: str) -> list:
    """The inline code spans of a table cell."""
    return INLINE_CODE.findall(cell)
