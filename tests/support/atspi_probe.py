#!/usr/bin/python3
"""What a screen reader learns of one program, over AT-SPI (pyatspi).

    atspi_probe.py PID tree    one JSON line per node of the program's
                               showing windows: role, name, states, the
                               names of the nodes labelling it, value
    atspi_probe.py PID events  "ready" once listening, then one JSON line
                               per focus, name, value, text or announcement
                               event of the program, until ended

Waits up to 30 s for the program to show up on the accessibility bus.
"""
import json
import sys
import time

import pyatspi

WATCHED = ("object:state-changed:focused", "object:text-changed:insert",
           "object:property-change:accessible-name", "object:property-change:accessible-value",
           "object:announcement")


def find_app(pid):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application that went away meanwhile
                pass
        time.sleep(0.2)
    return None


def labels_of(node):
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return labels


def role_of(node):
    # AT-SPI 2.50 and later call a push button just "button".
    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
        return "push button"
    return node.getRoleName()


def describe(node):
    states = node.getState()
    labels = labels_of(node)
    value = None
    try:
        value = node.queryValue().currentValue
    except NotImplementedError:
        pass
    return {"role": role_of(node), "name": node.name, "labelled_by": labels, "value": value,
            "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
            "focused": states.contains(pyatspi.STATE_FOCUSED),
            "showing": states.contains(pyatspi.STATE_SHOWING)}


def walk(node):
    yield node
    # A combo box's list belongs to its popup.
    if node.getRole() == pyatspi.ROLE_COMBO_BOX:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def tree(app):
    for window in app:
        if window is None or not window.getState().contains(pyatspi.STATE_SHOWING):
            continue
        for node in walk(window):
            print(json.dumps(describe(node), ensure_ascii=False), flush=True)


def events(pid):
    def record(event):
        try:
            if event.host_application.get_process_id() != pid:
                return
            data = event.any_data if isinstance(event.any_data, str) else None
            print(json.dumps({"type": event.type, "detail1": event.detail1, "role": role_of(event.source),
                              "name": event.source.name, "labelled_by": labels_of(event.source), "data": data},
                             ensure_ascii=False), flush=True)
        except Exception as e:  # a node that went away meanwhile
            print(json.dumps({"type": "error", "data": str(e)}), flush=True)

    pyatspi.Registry.registerEventListener(record, *WATCHED)
    print("ready", flush=True)
    pyatspi.Registry.start()


def main():
    pid, command = int(sys.argv[1]), sys.argv[2]
    app = find_app(pid)
    if app is None:
        print("no application with pid %d on the accessibility bus" % pid, file=sys.stderr)
        return 1
    if command == "tree":
        tree(app)
    else:
        events(pid)
    return 0


if __name__ == "__main__":
    sys.exit(main())
