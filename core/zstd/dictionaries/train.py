#!/usr/bin/env python3
"""Trains the two built-in zstd dictionaries of the transport.

The service's own dictionaries cannot be had here, so these are stand-ins trained on made-up
requests and answers shaped like the messenger's JSON API traffic. They carry their own
dictionary ids, so data compressed with them is never mistaken for the service's.

    core/zstd/dictionaries/train.py   (needs the zstd program; writes the two .zdict files here)
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = ("hello world meeting today report draft review please thanks tomorrow team call "
         "project budget deadline update file photo link sticker reaction thread chat group").split()
METHODS = ["message/send", "message/getHistory", "chat/getInfo", "chat/members/get", "dialog/setState",
           "user/getInfo", "thread/subscribe", "reaction/add", "message/delete", "search/messages"]


def rid():
    return str(uuid.UUID(int=random.getrandbits(128)))


def text(n):
    return " ".join(random.choice(WORDS) for _ in range(n))


def contact():
    return random.choice([f"{random.randint(100000, 999999)}@chat.agent", f"user{random.randint(1, 500)}@example.org"])


def request():
    params = {"sn": contact(), "count": random.choice([20, 50, 100]), "fromMsgId": random.getrandbits(62)}
    if random.random() < 0.5:
        params.update({"message": text(random.randint(1, 30)), "mentions": [contact() for _ in range(random.randint(0, 2))],
                       "parts": [{"mediaType": "text", "text": text(5)}]})
    return {"reqId": rid(), "aimsid": f"001.{random.getrandbits(40)}.{random.getrandbits(32)}:{random.getrandbits(30)}",
            "method": random.choice(METHODS), "params": params}


def message():
    return {"msgId": random.getrandbits(62), "time": 1700000000 + random.randint(0, 10**7), "wid": rid(),
            "text": text(random.randint(1, 40)), "chat": {"sender": contact(), "name": text(2)},
            "reactions": {"counts": [{"reaction": "👍", "count": random.randint(1, 9)}]} if random.random() < 0.3 else None}


def response():
    results = {"messages": [message() for _ in range(random.randint(1, 6))], "persons": [
        {"sn": contact(), "friendly": text(2), "nick": text(1)} for _ in range(random.randint(0, 3))],
        "patchVersion": str(random.getrandbits(48)), "lastMsgId": random.getrandbits(62)}
    return {"status": {"code": 20000, "reason": "Ok"}, "results": results}


def train(make, name, dict_id, size):
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(8000):
            with open(os.path.join(tmp, f"{i}.json"), "w", encoding="utf-8") as f:
                json.dump(make(), f, ensure_ascii=False, separators=(",", ":"))
        files = [os.path.join(tmp, f) for f in os.listdir(tmp)]
        subprocess.run(["zstd", "-q", "--train", *files, f"--maxdict={size}", f"--dictID={dict_id}",
                        "-o", os.path.join(HERE, name), "-f"], check=True)


if __name__ == "__main__":
    random.seed(20210720)
    train(request, "im-zstd-dict-desktop-request-210720.zdict", 1000001, 65536)
    train(response, "im-zstd-dict-desktop-response-210720.zdict", 1000002, 65536)
    sys.exit(0)
