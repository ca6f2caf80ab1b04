"""The failures a test script collects: each check that does not hold adds its text, and the script
reports them all at its end."""
failures = []


def check(what, cond):
    if not cond:
        failures.append(what)
    return cond
