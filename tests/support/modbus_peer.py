"""An independent Modbus TCP server (pymodbus) for the drive controller's
wire-format test: holding registers 0 to 31 of every unit, preset so that
the drive looks enabled, in profile position mode, with a set-point
acknowledged and its target reached. It serves on 127.0.0.1 at the port
given, prints "ready" when it listens, and when its standard input closes
prints "REGISTER VALUE" for every register and exits.

Usage: python3 modbus_peer.py PORT
"""
import os
import socket
import sys
import threading
import time

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer

port = int(sys.argv[1])
registers = [0] * 32
registers[1] = 0x1637  # statusword: operation enabled, target reached, acknowledge
registers[3] = 1       # modes of operation display: profile position
block = ModbusSequentialDataBlock(0, registers)
context = ModbusServerContext(slaves=ModbusSlaveContext(hr=block, zero_mode=True), single=True)

server = threading.Thread(target=lambda: StartTcpServer(context=context, address=("127.0.0.1", port)), daemon=True)
server.start()
for _ in range(500):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
        break
    except OSError:
        time.sleep(0.01)
print("ready", flush=True)
sys.stdin.read()
for address, value in enumerate(block.getValues(0, 32)):
    print(address, value)
sys.stdout.flush()
os._exit(0)  # the server's thread ends with the process
