// try/except, try/finally, raise, re-raise and the message of the exception.
procedure Fail(const Why: string);
begin
  raise Exception.Create(Why);
end;

function Safe(A, B: Integer): string;
begin
  try
    Result := IntToStr(A div B);
  except
    Result := 'error: ' + ExceptionMessage;
  end;
end;

var
  Log: string;
begin
  WRITELN(Safe(7, 2) + ' / ' + Safe(1, 0));
  try
    Fail('custom');
  except
    on E: Exception do
      WRITELN('caught ' + E.Message);
  end;
  Log := '';
  try
    try
      Log := Log + 'body ';
      RaiseException(erCustomError, 'inner');
    finally
      Log := Log + 'finally ';
    end;
  except
    Log := Log + 'outer(' + ExceptionMessage + ')';
  end;
  WRITELN(Log);
  try
    try
      StrToInt('x1');
    except
      WRITELN('re-raise');
      raise;
    end;
  except
    WRITELN(GetExceptionMessage);
  end;
  try
    Exit;
  finally
    WRITELN('finally runs on Exit');
  end;
end.

(*expect
3 / error: Division by zero
caught custom
body finally outer(inner)
re-raise
'x1' is not a valid integer value
finally runs on Exit
*)
