"""qlpos.OposError: a device call that did not succeed."""


class OposError(Exception):
    """A method or property set that a device answered with another result than
    OPOS_SUCCESS.

    result and extended are the ResultCode and ResultCodeExtended the call left; name
    and text say what result means ("OPOS_E_TIMEOUT", ResultText's sentence), and
    extended_name and extended_text the same for extended after OPOS_E_EXTENDED. method
    is the method or property that failed. A failed Open also carries open_result (the
    OpenResult) and open_text.
    """

    def __init__(self, result, extended=0, name="", text="", extended_name="",
                 extended_text="", method="", open_result=None, open_text=""):
        self.result = result
        self.extended = extended
        self.name = name
        self.text = text
        self.extended_name = extended_name
        self.extended_text = extended_text
        self.method = method
        self.open_result = open_result
        self.open_text = open_text
        message = f"{method}: {text}" if method else text
        if extended_text:
            message += f"; extended {extended_text}"
        elif extended:
            message += f"; extended {extended}"
        if open_text:
            message += f"; OpenResult {open_text}"
        super().__init__(message)

    def __reduce__(self):
        return (type(self), (self.result, self.extended, self.name, self.text,
                             self.extended_name, self.extended_text, self.method,
                             self.open_result, self.open_text))
