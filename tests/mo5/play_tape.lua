-- Types a command into an emulated MO5 once its BASIC is up, with a cassette image in the tape
-- drive, then watches one byte of RAM until it holds the marker or the time runs out. Writes one
-- line to the file BRELKOM_RESULT: "loaded SECONDS" (the marker came, SECONDS of emulated time
-- after the command) or "not loaded".
--   BRELKOM_COMMAND   what to type, with the two characters \n standing for the ENTER key
--   BRELKOM_MARKER    address and value of the marker, as "0x7000=66"
--   BRELKOM_LIMIT     seconds of emulated time to wait after the command
local command = os.getenv("BRELKOM_COMMAND"):gsub("\\n", "\n")
local address, value = os.getenv("BRELKOM_MARKER"):match("^(0x%x+)=(%d+)$")
address, value = tonumber(address), tonumber(value)
local limit = tonumber(os.getenv("BRELKOM_LIMIT"))
local resultFile = os.getenv("BRELKOM_RESULT")
local kBootSeconds = 3 -- the BASIC prompt is up by then

local typedAt = nil
local finished = false

local function finish(line)
  local file = assert(io.open(resultFile, "w"))
  file:write(line, "\n")
  file:close()
  finished = true
  -- exiting from a periodic callback, not a frame callback: MAME 0.251 crashes less often then
  manager.machine:exit()
end

emu.register_periodic(function()
  if finished then
    return
  end
  local now = manager.machine.time:as_double()
  if typedAt == nil then
    if now >= kBootSeconds then
      manager.machine.natkeyboard:post(command)
      typedAt = now
    end
    return
  end
  local ram = manager.machine.devices[":maincpu"].spaces["program"]
  if ram:read_u8(address) == value then
    finish(string.format("loaded %.1f", now - typedAt))
  elseif now - typedAt > limit then
    finish("not loaded")
  end
end)
