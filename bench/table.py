"""The rows of the result table: each holds one value per round and an
optional goal, and prints as median, min and max."""

import statistics


class Goal:
    """A bound on a row's median: at_least or at_most a threshold."""

    def __init__(self, text, at_least=None, at_most=None):
        self.text = text
        self.at_least = at_least
        self.at_most = at_most

    def met(self, value):
        if self.at_least is not None and value < self.at_least:
            return False
        if self.at_most is not None and value > self.at_most:
            return False
        return True


class Row:
    def __init__(self, figure, what, file, unit, digits=1, goal=None):
        self.figure = figure
        self.what = what
        self.file = file
        self.unit = unit
        self.digits = digits
        self.goal = goal
        self.values = []

    def add(self, value):
        self.values.append(value)


class Table:
    """Rows in the order they were made; a row is made on first use."""

    def __init__(self):
        self.rows = []
        self._by_key = {}

    def row(self, figure, what, file, unit, digits=1, goal=None):
        key = (figure, what, file)
        if key not in self._by_key:
            self._by_key[key] = Row(figure, what, file, unit, digits, goal)
            self.rows.append(self._by_key[key])
        return self._by_key[key]

    def add(self, figure, what, file, unit, value, digits=1, goal=None):
        """Adds one round's value; None (a side that failed) adds nothing."""
        row = self.row(figure, what, file, unit, digits, goal)
        if value is not None:
            row.add(value)

    def markdown(self):
        lines = [
            "| # | figure | file | unit | median | min | max | goal |",
            "|---|---|---|---|---:|---:|---:|---|",
        ]
        for row in self.rows:
            if not row.values:
                continue
            median = statistics.median(row.values)
            low, high = min(row.values), max(row.values)
            goal = ""
            if row.goal is not None:
                goal = "%s: %s" % (row.goal.text, "met" if row.goal.met(median) else "**missed**")
            lines.append(
                "| %s | %s | %s | %s | %s | %s | %s | %s |"
                % (
                    row.figure,
                    row.what,
                    row.file,
                    row.unit,
                    _number(median, row.digits),
                    _number(low, row.digits),
                    _number(high, row.digits),
                    goal,
                )
            )
        return "\n".join(lines)


def _number(value, digits):
    return "{:,.{}f}".format(value, digits)
